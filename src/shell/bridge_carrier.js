// Runs in the bridge's own script world, in the top document only: forwards the
// page's requests to the native side and posts the answers back. Only messages that
// the document posted to itself are taken; a frame's messages have another source.
(() => {
  "use strict";
  const tag = "quarnBridge";
  const handler = window.webkit.messageHandlers.quarnBridge;

  // A binary save's bytes usually went ahead by upload, and the request names them by
  // its "bytesToken" field, which goes on as it is. When the upload could not be made,
  // the bytes come as a typed array, which script messages do not carry at all: they
  // travel as base64 in the request's own "base64Bytes" field and an empty array stands
  // in their place.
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

  function takeBytes(request) {
    const params = request.op === "invoke" && request.args !== null && typeof request.args === "object"
        ? request.args.params : undefined;
    if (Array.isArray(params) && params[1] instanceof Uint8Array) {
      request.base64Bytes = toBase64(params[1]);
      request.args = Object.assign({}, request.args, {params: [params[0], []]});
    } else if (params !== null && typeof params === "object" && params.binary instanceof Uint8Array) {
      request.base64Bytes = toBase64(params.binary);
      request.args = Object.assign({}, request.args, {params: Object.assign({}, params, {binary: []})});
    }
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
    takeBytes(request);
    const answer = (reply) => window.postMessage(Object.assign({[tag]: "reply", id}, reply), "*");
    handler.postMessage(request).then(answer, (error) => answer({ok: false, error: String(error)}));
  });
})();
