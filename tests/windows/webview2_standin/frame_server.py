"""A WebSocket server on loopback that speaks a few made-up methods in the DevTools
protocol's shape, for the frames a browser seldom sends: replies split into
continuation frames with pings between them, the server's close and a frame that
breaks the protocol. Each connection is served on a thread of its own.

    with FrameServer() as server:
        environment["WEBVIEW2_STANDIN_FRAME_SERVER"] = server.endpoint

Methods (a message {"id", "method", "params"}; the reply {"id", "result"}):
  Test.fragments {text, pieces}  the reply {"text": text} in `pieces` frames, a ping
                                 numbered 0, 1, ... before each continuation frame
  Test.pongs                     {"pongs": [payload, ...]}: the pongs heard so far, and
                                 {"unmasked": n}: client frames that came unmasked
  Test.close                     a close frame (1000) and no reply
  Test.masked                    a masked frame, which no server may send
At the path /wrong-accept the handshake's answer has an accept value of another key.
"""
import base64
import hashlib
import json
import os
import socket
import struct
import threading

GUID = b"258EAFA5-E914-47DA-95CA-C5AB0DC85B11"


def frame(opcode, payload, final=True, mask=None):
    head = bytes([(0x80 if final else 0) | opcode])
    size = len(payload)
    mask_bit = 0x80 if mask else 0
    if size < 126:
        head += bytes([mask_bit | size])
    elif size <= 0xFFFF:
        head += bytes([mask_bit | 126]) + struct.pack(">H", size)
    else:
        head += bytes([mask_bit | 127]) + struct.pack(">Q", size)
    if mask:
        payload = bytes(b ^ mask[i % 4] for i, b in enumerate(payload))
        head += mask
    return head + payload


class Connection:
    def __init__(self, sock):
        self.sock = sock
        self.pongs = []
        self.unmasked = 0

    def read(self, size):
        data = b""
        while len(data) < size:
            piece = self.sock.recv(size - len(data))
            if not piece:
                raise EOFError
            data += piece
        return data

    def handshake(self):
        request = b""
        while b"\r\n\r\n" not in request:
            piece = self.sock.recv(4096)
            if not piece:
                raise EOFError
            request += piece
        lines = request.split(b"\r\n")
        path = lines[0].split(b" ")[1]
        key = None
        for line in lines[1:]:
            name, _, value = line.partition(b":")
            if name.strip().lower() == b"sec-websocket-key":
                key = value.strip()
        if path == b"/wrong-accept":
            key = base64.b64encode(os.urandom(16))
        accept = base64.b64encode(hashlib.sha1(key + GUID).digest())
        self.sock.sendall(b"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                          b"Sec-WebSocket-Accept: " + accept + b"\r\n\r\n")

    def next_frame(self):
        first, second = self.read(2)
        opcode = first & 0x0F
        size = second & 0x7F
        if size == 126:
            size = struct.unpack(">H", self.read(2))[0]
        elif size == 127:
            size = struct.unpack(">Q", self.read(8))[0]
        if second & 0x80:
            mask = self.read(4)
            payload = bytes(b ^ mask[i % 4] for i, b in enumerate(self.read(size)))
        else:
            self.unmasked += 1
            payload = self.read(size)
        return opcode, payload

    def serve(self):
        self.handshake()
        while True:
            opcode, payload = self.next_frame()
            if opcode == 0x8:
                self.sock.sendall(frame(0x8, payload[:2]))
                return
            if opcode == 0xA:
                self.pongs.append(payload.decode())
                continue
            if opcode != 0x1:
                continue
            message = json.loads(payload)
            method, params = message["method"], message.get("params", {})
            reply = {"id": message["id"], "result": {}}
            if method == "Test.fragments":
                reply["result"] = {"text": params["text"]}
                data = json.dumps(reply).encode()
                pieces = params["pieces"]
                step = -(-len(data) // pieces)
                chunks = [data[i:i + step] for i in range(0, len(data), step)]
                for number, chunk in enumerate(chunks):
                    if number:
                        self.sock.sendall(frame(0x9, str(number - 1).encode()))
                    self.sock.sendall(frame(0x1 if number == 0 else 0x0, chunk, final=number == len(chunks) - 1))
            elif method == "Test.pongs":
                reply["result"] = {"pongs": self.pongs, "unmasked": self.unmasked}
                self.sock.sendall(frame(0x1, json.dumps(reply).encode()))
            elif method == "Test.close":
                self.sock.sendall(frame(0x8, struct.pack(">H", 1000)))
            elif method == "Test.masked":
                self.sock.sendall(frame(0x1, json.dumps(reply).encode(), mask=os.urandom(4)))


class FrameServer:
    def __enter__(self):
        self._listener = socket.create_server(("127.0.0.1", 0))
        self.endpoint = "ws://127.0.0.1:%d/frames" % self._listener.getsockname()[1]
        threading.Thread(target=self._accept, daemon=True).start()
        return self

    def _accept(self):
        while True:
            try:
                sock, _ = self._listener.accept()
            except OSError:
                return
            threading.Thread(target=self._serve, args=(sock,), daemon=True).start()

    @staticmethod
    def _serve(sock):
        with sock:
            try:
                Connection(sock).serve()
            except (EOFError, OSError, ValueError, KeyError):
                pass

    def __exit__(self, *exception):
        self._listener.close()
        return False
