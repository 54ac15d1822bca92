// Runs in every document, after the page bridge script and before the page's own
// scripts: answers window.open, and forwards the page's requests to the native side
// through the web view's message channel and posts the answers back. Only the top
// document carries calls: a frame's page bridge refuses them itself, and the native
// side hears only the top document. The native side checks the sender's address on
// every call.
(() => {
  "use strict";
  // The program has one window, in every frame too. A script's pop-up is the page
  // scripts' to deal with (they open its address in the default browser, or in place):
  // the web view is not asked for a window, and the call answers null, as for a
  // blocked pop-up. What reaches the web view's new-window event is then only a link
  // the user opened in a new window, which the native side sends to the default browser.
  window.open = function open() {
    return null;
  };

  const webview = window.chrome && window.chrome.webview;
  if (window.top !== window || !webview) {
    return;
  }
  const tag = "quarnBridge";
  const send = webview.postMessage.bind(webview);
  const post = window.postMessage.bind(window);
  const pending = new Map();
  let lastId = 0;

  // Messages travel as JSON, which has no typed arrays: bytes go as base64 in the
  // message's own "base64Bytes" field, and an empty array stands in their place.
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

  // The typed array of bytes in a request (a binary save's, or fs.writeFile's), with a
  // way to put something else in its place; null when the request holds none.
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

  // The value of the native side's reply; its error, thrown, otherwise.
  function call(request) {
    return new Promise((resolve, reject) => {
      const id = ++lastId;
      const message = {id, request};
      const found = bytesOf(request);
      if (found !== null) {
        message.base64Bytes = toBase64(found.bytes);
        found.put([]);
      }
      pending.set(id, {resolve, reject});
      try {
        send(message);
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  webview.addEventListener("message", (event) => {
    const data = event.data;
    if (data === null || typeof data !== "object" || data[tag] !== "reply") {
      return;
    }
    const entry = pending.get(data.id);
    if (!entry) {
      return;
    }
    pending.delete(data.id);
    if (data.ok) {
      entry.resolve(data.value);
    } else {
      entry.reject(data.error);
    }
  });

  // The native side reads the file and holds it; its bytes then come in parts of a few
  // MiB as base64 and go on to the page as one typed array, handed over, not copied.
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

  // A binary save's Blob is read here into a typed array: the web view's messages carry
  // text alone, so its bytes travel as base64 like any other save's.
  async function withBlobRead(request) {
    const args = request.args;
    const params = request.op === "invoke" && args !== null && typeof args === "object" ? args.params : undefined;
    if (Array.isArray(params) && params[1] instanceof Blob) {
      const bytes = new Uint8Array(await params[1].arrayBuffer());
      request.args = Object.assign({}, args, {params: [params[0], bytes]});
    } else if (params !== null && typeof params === "object" && params.binary instanceof Blob) {
      const bytes = new Uint8Array(await params.binary.arrayBuffer());
      request.args = Object.assign({}, args, {params: Object.assign({}, params, {binary: bytes})});
    }
    return request;
  }

  // Answers one request with a window message, whichever way the request came, as the
  // page bridge listens for its answers there alone: a message on the port that is
  // posted while the document goes into the back-forward cache may be lost, while a
  // window message waits for the document. A file's bytes go along, handed over.
  function reply(message, transfer) {
    post(message, "*", transfer);
  }

  function serve(data) {
    if (data === null || typeof data !== "object" || data[tag] !== "request") {
      return;
    }
    const id = data.id;
    const request = Object.assign({}, data);
    delete request[tag];
    delete request.id;
    const answer = (message) => reply(Object.assign({[tag]: "reply", id}, message), []);
    const failed = (error) => answer({ok: false, error: String(error)});
    if (request.op === "readFile") {
      readFile(request).then((bytes) => reply({[tag]: "reply", id, ok: true, value: bytes}, [bytes.buffer]), failed);
      return;
    }
    withBlobRead(request).then(call).then((value) => answer({ok: true, value}), failed);
  }

  // The bridge script hands over a message port at its start, for the calls that carry
  // a file's bytes; only the first port counts. Other calls come as window messages.
  // The bridge posts a call on the port again when its document comes back from the
  // back-forward cache before this script said that it has the call: each id is served
  // once.
  let port = null;
  const received = new Set();
  function serveFromPort(data) {
    if (data !== null && typeof data === "object" && data[tag] === "request") {
      if (received.has(data.id)) {
        return;
      }
      received.add(data.id);
      post({[tag]: "received", id: data.id}, "*");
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

  // A clicked link that names the target "_blank" (itself or through the document's
  // base element) and leads to a web, mail or telephone address opens in the default
  // browser, through the bridge's "open", instead of a second window. The click still
  // reaches the page's own listeners first: a click they cancelled is theirs, as on
  // Linux, where the web view then opens nothing; the page scripts cancel a link that
  // they save and open it in the browser themselves.
  function blankTarget(anchor) {
    if (anchor.hasAttribute("target")) {
      return anchor.getAttribute("target").toLowerCase() === "_blank";
    }
    const base = document.querySelector("base[target]");
    return base !== null && base.getAttribute("target").toLowerCase() === "_blank";
  }

  window.addEventListener("click", (event) => {
    if (event.button !== 0 || event.defaultPrevented || !(event.target instanceof Element)) {
      return;
    }
    const anchor = event.target.closest("a[href], area[href]");
    if (anchor === null || !blankTarget(anchor)) {
      return;
    }
    const url = anchor.href;
    if (!/^(https?:|mailto:|tel:)/i.test(url)) {
      return;
    }
    event.preventDefault();
    call({op: "open", url}).catch(() => {});
  });
})();
//# sourceURL=platform/win32/webview2_carrier.js
