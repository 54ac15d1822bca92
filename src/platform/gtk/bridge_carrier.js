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

  function newToken() {
    const bytes = randomValues(new Uint8Array(16));
    let token = "";
    for (const byte of bytes) {
      token += (byte < 16 ? "0" : "") + byte.toString(16);
    }
    return token;
  }

  // A binary save's bytes, and those of fs.writeFile, go ahead of the call as the bodies of fetch() calls to the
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

  // The typed array of bytes in a request (a binary save's, or fs.writeFile's), with a
  // way to put something else in its place; null when the request holds none. Script
  // messages do not carry typed arrays at all, so an empty array stands in their place,
  // and the request names the bytes by "bytesToken" or carries them as "base64Bytes".
  function bytesOf(request) {
    if (request.op === "writeFile" && request.bytes instanceof Uint8Array) {
      return {bytes: request.bytes, put: (value) => (request.bytes = value)};
    }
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

  function fromBase64(text) {
    if (typeof Uint8Array.fromBase64 === "function") {
      return Uint8Array.fromBase64(text);
    }
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; i++) {
      bytes[i] = binary.charCodeAt(i);
    }
    return bytes;
  }

  // The value of a reply of the native side; its error, thrown, otherwise.
  async function call(request) {
    const reply = await handler.postMessage(request);
    if (!reply.ok) {
      throw reply.error;
    }
    return reply.value;
  }

  // The native side reads the file and holds it; its bytes then come in parts of a few
  // MiB as base64, so that neither side is held up long by any one answer, and go on to
  // the page as one typed array, handed over rather than copied.
  async function readFile(request) {
    const file = await call(request);
    const bytes = new Uint8Array(file.size);
    let offset = 0;
    do {
      const part = fromBase64(await call({op: "readPart", token: file.token, offset}));
      if (part.length === 0 && offset < bytes.length) {
        throw "The file ended early";
      }
      bytes.set(part, offset);
      offset += part.length;
    } while (offset < bytes.length);
    return bytes;
  }

  window.addEventListener("message", (event) => {
    const data = event.data;
    if (event.source !== window || data === null || typeof data !== "object" || data[tag] !== "request") {
      return;
    }
    const id = data.id;
    const request = Object.assign({}, data);
    delete request[tag];
    delete request.id;
    const answer = (reply) => window.postMessage(Object.assign({[tag]: "reply", id}, reply), "*");
    if (request.op === "readFile") {
      readFile(request).then(
          (bytes) => window.postMessage({[tag]: "reply", id, ok: true, value: bytes}, "*", [bytes.buffer]),
          (error) => answer({ok: false, error: String(error)}));
      return;
    }
    carryBytes(request)
        .then(() => handler.postMessage(request))
        .then(answer, (error) => answer({ok: false, error: String(error)}));
  });
})();
//# sourceURL=platform/gtk/bridge_carrier.js
