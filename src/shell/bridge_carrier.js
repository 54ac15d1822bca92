// Runs in the bridge's own script world, in the top document only: forwards the
// page's requests to the native side and posts the answers back. Only messages that
// the document posted to itself are taken; a frame's messages have another source.
(() => {
  "use strict";
  const tag = "quarnBridge";
  const handler = window.webkit.messageHandlers.quarnBridge;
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
    handler.postMessage(request).then(answer, (error) => answer({ok: false, error: String(error)}));
  });
})();
