// Runs in the bridge's own script world, in the top document only: forwards the
// page's requests to the native side and posts the answers back. Only messages that
// the document posted to itself are taken; a frame's messages have another source.
(() => {
  "use strict";
  const tag = "quarnBridge";
  const handler = window.webkit.messageHandlers.quarnBridge;
  const blobSaves = window.webkit.messageHandlers.quarnBlobSave;
  // The program puts its upload key here when it installs this script. Page scripts
  // cannot read this world, so only this script's uploads carry it, and the program
  // reads no other request's body.
  const uploadKey = "@UPLOAD_KEY@";
  const upload = window.fetch.bind(window);
  const randomValues = crypto.getRandomValues.bind(crypto);
  const createObjectURL = URL.createObjectURL.bind(URL);
  const revokeObjectURL = URL.revokeObjectURL.bind(URL);
  const uploadPart = 4 << 20;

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

  // The typed array or the Blob of bytes in a binary save, with a way to put something
  // else in its place; null when the request holds none. Script messages do not carry
  // typed arrays at all, so an empty array stands in their place, and the request names
  // the bytes by "bytesToken" or carries them as "base64Bytes"; a Blob is saved apart.
  function bytesOf(request) {
    const args = request.args;
    const params = request.op === "invoke" && args !== null && typeof args === "object" ? args.params : undefined;
    const isBytes = (value) => value instanceof Uint8Array || value instanceof Blob;
    if (Array.isArray(params) && isBytes(params[1])) {
      return {bytes: params[1], put: (value) => (request.args = Object.assign({}, args, {params: [params[0], value]}))};
    }
    if (params !== null && typeof params === "object" && isBytes(params.binary)) {
      return {
        bytes: params.binary,
        put: (value) => (request.args = Object.assign({}, args, {params: Object.assign({}, params, {binary: value})})),
      };
    }
    return null;
  }

  // A Blob is saved without any script reading its bytes: the program learns the name
  // and an object address of this world's making, and has the web view write the Blob
  // to the file (platform/gtk/blob_save_channel.h). The address stays valid until the
  // answer, which tells how the save ended.
  async function saveBlob(request, blob) {
    const address = createObjectURL(blob);
    try {
      return await blobSaves.postMessage({address, args: request.args});
    } finally {
      revokeObjectURL(address);
    }
  }

  // Sends a request that carries bytes; the answer is the native side's.
  async function send(request) {
    const found = bytesOf(request);
    if (found === null) {
      return handler.postMessage(request);
    }
    if (found.bytes instanceof Blob) {
      const blob = found.bytes;
      found.put([]);
      return saveBlob(request, blob);
    }
    const token = await uploadBytes(found.bytes);
    if (token === null) {
      request.base64Bytes = toBase64(found.bytes);
    } else {
      request.bytesToken = token;
    }
    found.put([]);
    return handler.postMessage(request);
  }

  // The program's web process extension moves the bytes of the page's file reads and
  // writes (platform/gtk/web_extension) in pipes and memory files, never as text and
  // never through this world: a read's bytes are shared with the page's world, which
  // takes them as its array under a token, and a write's are held there under a token
  // before the call. Its functions are taken here and removed from this world's global
  // object.
  const files = window.quarnFiles;
  delete window.quarnFiles;
  const noFiles = "The page's file access is not available: the program's web process extension is missing";

  async function readFile(request) {
    if (!files) {
      throw noFiles;
    }
    const file = await new Promise((resolve, reject) => files.read(request.name, resolve, reject));
    return {fileToken: file.share()};
  }

  // The bytes go to the program as the page's world held them; bytes that come whole
  // came without the extension. An array that holds anything but bytes goes as a
  // request of its own, so the native side can say what is wrong with it.
  async function writeFile(request) {
    const held = typeof request.held === "string";
    if (!held && !(request.bytes instanceof Uint8Array)) {
      return handler.postMessage(request);
    }
    if (!files || !held) {
      throw noFiles;
    }
    const file = files.held(request.held);
    await new Promise((resolve, reject) => file.send(request.name, resolve, reject));
    return null;
  }

  // The calls on the page's files, each with the answer's value.
  const fileCalls = {readFile, writeFile};

  // Answers one request with a window message, whichever way the request came: a
  // message on the port that is posted while the document goes into the back-forward
  // cache may be lost, and its call would never settle once the page comes back, while
  // a window message waits for the document. Answers are small: a file's bytes never
  // come back this way.
  function serve(data) {
    if (data === null || typeof data !== "object" || data[tag] !== "request") {
      return;
    }
    const id = data.id;
    const request = Object.assign({}, data);
    delete request[tag];
    delete request.id;
    const answer = (message) => window.postMessage(Object.assign({[tag]: "reply", id}, message), "*");
    const failed = (error) => answer({ok: false, error: String(error)});
    const fileCall = Object.prototype.hasOwnProperty.call(fileCalls, request.op) ? fileCalls[request.op] : null;
    if (fileCall !== null) {
      new Promise((resolve) => resolve(fileCall(request))).then((value) => {
        if (value !== null && typeof value === "object" && "ok" in value) {
          answer(value);
        } else {
          answer({ok: true, value: value === undefined ? null : value});
        }
      }).catch(failed);
      return;
    }
    send(request).then(answer, failed);
  }

  // The bridge script of this document hands over a message port at its start, for the
  // calls that carry a file's bytes: on the port they reach this world alone, while a
  // window message is read in both worlds, a large one at great cost. Only the first
  // port counts. The bridge posts a call on the port again when its document comes back
  // from the back-forward cache before this script said that it has the call, since a
  // port's message may be lost on the way there: each id is served once.
  let port = null;
  const received = new Set();
  function serveFromPort(data) {
    if (data !== null && typeof data === "object" && data[tag] === "request") {
      if (received.has(data.id)) {
        return;
      }
      received.add(data.id);
      window.postMessage({[tag]: "received", id: data.id}, "*");
    }
    serve(data);
  }
  window.addEventListener("message", (event) => {
    if (event.source !== window) {
      return;
    }
    const data = event.data;
    if (port === null && data !== null && typeof data === "object" && data[tag] === "port" &&
        event.ports.length === 1) {
      port = event.ports[0];
      port.onmessage = (message) => serveFromPort(message.data);
      return;
    }
    serve(data);
  });
})();
//# sourceURL=platform/gtk/bridge_carrier.js
