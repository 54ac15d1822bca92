// The stand-in's layer of every document, run before any other script of it: the
// window.chrome.webview object of the web view (postMessage and the "message" event)
// over the stand-in's binding, and the document's visibility, which the controller's
// IsVisible sets (a headless page is always visible to the browser itself).
(() => {
  "use strict";
  const binding = globalThis.__webview2StandinPostMessage;
  delete globalThis.__webview2StandinPostMessage;
  if (typeof binding !== "function") {
    return;
  }

  const webview = new EventTarget();
  Object.defineProperty(webview, "postMessage", {
    value: function postMessage(message) {
      if (arguments.length === 0) {
        throw new TypeError("postMessage needs a message");
      }
      const json = JSON.stringify(message);
      if (json === undefined) {
        throw new TypeError("The message cannot be sent as JSON");
      }
      binding(json);
    },
  });
  // What the stand-in calls to deliver the program's messages.
  Object.defineProperty(webview, "__webview2StandinDeliver", {
    value: (data) => webview.dispatchEvent(new MessageEvent("message", {data})),
  });

  let hidden = false;
  const documentPrototype = Document.prototype;
  Object.defineProperty(documentPrototype, "hidden", {configurable: true, get: () => hidden});
  Object.defineProperty(documentPrototype, "visibilityState", {
    configurable: true,
    get: () => (hidden ? "hidden" : "visible"),
  });
  Object.defineProperty(webview, "__webview2StandinSetHidden", {
    // `quietly` for a document that starts hidden: it never saw itself visible.
    value: (value, quietly) => {
      if (hidden === value) {
        return;
      }
      hidden = value;
      if (!quietly) {
        document.dispatchEvent(new Event("visibilitychange"));
      }
    },
  });

  if (globalThis.chrome === undefined) {
    globalThis.chrome = {};
  }
  Object.defineProperty(globalThis.chrome, "webview", {value: webview, enumerable: true});
})();
//# sourceURL=webview2_standin/webview_layer.js
