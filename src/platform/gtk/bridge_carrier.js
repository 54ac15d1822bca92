// Runs in the bridge's own script world, in the top document only: forwards the
// page's requests to the native side and posts the answers back. Only messages that
// the document posted to itself are taken; a frame's messages have another source.
(() => {
  "use strict";
  const tag = "quarnBridge";
  const handler = window.webkit.messageHandlers.quarnBridge;
  // The program puts its upload key here when it installs this script. Page scripts
  // cannot read this world, so only this script's uploads carry it, and the program
  // reads no other request's body.
  const uploadKey = "@UPLOAD_KEY@";
  const upload = window.fetch.bind(window);
  const randomValues = crypto.getRandomValues.bind(crypto);
  const uploadPart = 4 << 20;
  const copyPart = 2 << 20;

  function newToken() {
    const bytes = randomValues(new Uint8Array(16));
    let token = "";
    for (const byte of bytes) {
      token += (byte < 16 ? "0" : "") + byte.toString(16);
    }
    return token;
  }

  // A binary save's bytes go ahead of the call as the bodies of fetch() calls to the
  // program's upload scheme, which takes them as they are; the call then names them by a
  // token of this script's making. As a script message they would travel as text. They
  // go in parts one after the other: WebKit copies a request body several times on its
  // way, and copies of a few MiB cost far less than copies of the whole. The result is
  // the token, or null when the upload did not go through (a Content-Security-Policy of
  // the page may forbid it, for one).
  async function uploadBytes(bytes) {
    const token = newToken();
    let offset = 0;
    try {
      do {
        const end = Math.min(bytes.length, offset + uploadPart);
        await upload("quarn-bytes://upload/" + token + "?offset=" + offset + "&size=" + bytes.length, {
          method: "POST",
          mode: "no-cors",
          headers: {Accept: uploadKey},
          body: bytes.subarray(offset, end),
          credentials: "omit",
          cache: "no-store",
        });
        offset = end;
      } while (offset < bytes.length);
    } catch (error) {
      return null;
    }
    return token;
  }

  // Without the upload, the bytes travel as base64 in the request's own "base64Bytes"
  // field: slower, but the save still happens.
  function toBase64(bytes) {
    if (typeof bytes.toBase64 === "function") {
      return bytes.toBase64();
    }
    const parts = [];
    for (let i = 0; i < bytes.length; i += 32768) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 32768)));
    }
    return btoa(parts.join(""));
  }

  // The typed array of bytes in a binary save, with a
  // way to put something else in its place; null when the request holds none. Script
  // messages do not carry typed arrays at all, so an empty array stands in their place,
  // and the request names the bytes by "bytesToken" or carries them as "base64Bytes".
  function bytesOf(request) {
    const args = request.args;
    const params = request.op === "invoke" && args !== null && typeof args === "object" ? args.params : undefined;
    if (Array.isArray(params) && params[1] instanceof Uint8Array) {
      return {bytes: params[1], put: (value) => (request.args = Object.assign({}, args, {params: [params[0], value]}))};
    }
    if (params !== null && typeof params === "object" && params.binary instanceof Uint8Array) {
      return {
        bytes: params.binary,
        put: (value) => (request.args = Object.assign({}, args, {params: Object.assign({}, params, {binary: value})})),
      };
    }
    return null;
  }

  async function carryBytes(request) {
    const found = bytesOf(request);
    if (found === null) {
      return;
    }
    const token = await uploadBytes(found.bytes);
    if (token === null) {
      request.base64Bytes = toBase64(found.bytes);
    } else {
      request.bytesToken = token;
    }
    found.put([]);
  }

  // The program's web process extension moves the bytes of the page's file reads and
  // writes (platform/gtk/web_extension) in sealed memory files, never as text. Its functions
  // are taken here and removed from this world's global object.
  const files = window.quarnFiles;
  delete window.quarnFiles;
  const noFiles = "The page's file access is not available: the program's web process extension is missing";

  // The file's bytes in an array buffer of this world.
  function readFile(request) {
    if (!files) {
      return Promise.reject(noFiles);
    }
    return new Promise((resolve, reject) => files.read(request.name, resolve, reject));
  }

  // A turn of the event loop, without the delay that nested timers get.
  function nextTurn() {
    return new Promise((resolve) => {
      const channel = new MessageChannel();
      channel.port1.onmessage = resolve;
      channel.port2.postMessage(null);
    });
  }

  // The extension filled the buffer through the engine's native interface, which pins
  // it: it cannot be handed over, and a window message would copy it far more slowly.
  // So it is copied into an array that can be, a few MiB at a time with a turn of the
  // event loop between, so that the page and other calls go on meanwhile.
  async function handOver(buffer) {
    const from = new Uint8Array(buffer);
    const bytes = new Uint8Array(from.length);
    for (let offset = 0; offset < from.length; offset += copyPart) {
      bytes.set(from.subarray(offset, offset + copyPart), offset);
      await nextTurn();
    }
    return bytes;
  }

  // The bytes go to the program as they are; an array that holds anything but bytes
  // goes as a request of its own, so the native side can say what is wrong with it.
  function writeFile(request) {
    if (!(request.bytes instanceof Uint8Array)) {
      return handler.postMessage(request);
    }
    if (!files) {
      return Promise.resolve({ok: false, error: noFiles});
    }
    return new Promise((resolve, reject) => files.write(request.name, request.bytes, resolve, reject))
        .then(() => ({ok: true, value: null}));
  }

  // Answers one request; `reply(message, transfer)` sends the answer back the way the
  // request came.
  function serve(data, reply) {
    if (data === null || typeof data !== "object" || data[tag] !== "request") {
      return;
    }
    const id = data.id;
    const request = Object.assign({}, data);
    delete request[tag];
    delete request.id;
    const answer = (message) => reply(Object.assign({[tag]: "reply", id}, message), []);
    if (request.op === "readFile") {
      readFile(request).then(handOver).then(
          (bytes) => reply({[tag]: "reply", id, ok: true, value: bytes}, [bytes.buffer]),
          (error) => answer({ok: false, error: String(error)}));
      return;
    }
    const sent = request.op === "writeFile" ? writeFile(request) :
                                              carryBytes(request).then(() => handler.postMessage(request));
    sent.then(answer, (error) => answer({ok: false, error: String(error)}));
  }

  // The bridge script of this document hands over a message port at its start, for the
  // calls that carry a file's bytes: on the port they reach this world alone, while a
  // window message is read in both worlds, a large one at great cost. Only the first
  // port counts.
  let port = null;
  window.addEventListener("message", (event) => {
    if (event.source !== window) {
      return;
    }
    const data = event.data;
    if (port === null && data !== null && typeof data === "object" && data[tag] === "port" &&
        event.ports.length === 1) {
      port = event.ports[0];
      port.onmessage = (message) => serve(message.data, (reply, transfer) => port.postMessage(reply, transfer));
      return;
    }
    serve(data, (reply, transfer) => window.postMessage(reply, "*", transfer));
  });
})();
//# sourceURL=platform/gtk/bridge_carrier.js
