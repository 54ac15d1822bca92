// The page-facing bridge, defined in every document before the page's own scripts.
// Calls travel as window messages to a carrier script in a separate script world,
// which alone can reach the native side; a frame has no carrier, so its calls are
// refused at once.
(() => {
  "use strict";
  if (Object.prototype.hasOwnProperty.call(window, "pageBridge")) {
    return;
  }
  const tag = "quarnBridge";
  const post = window.postMessage.bind(window);
  const inFrame = window.top !== window;
  const pending = new Map();
  let lastId = 0;

  function call(op, fields) {
    if (inFrame) {
      return Promise.reject("Not allowed: the frame " + location.href + " may not use the page bridge");
    }
    return new Promise((resolve, reject) => {
      const id = ++lastId;
      pending.set(id, {resolve, reject});
      try {
        post(Object.assign({[tag]: "request", id, op}, fields), "*");
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  window.addEventListener("message", (event) => {
    const data = event.data;
    if (event.source !== window || data === null || typeof data !== "object" || data[tag] !== "reply") {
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

  const toBytes = (bytes) => Array.from(bytes instanceof ArrayBuffer ? new Uint8Array(bytes) : bytes);

  // A binary save's bytes cross to the native side far faster as one typed array than
  // as an array of numbers. An array that holds anything but bytes is sent as it is,
  // so the native side can say what is wrong with it.
  function asTypedBytes(value) {
    if (value instanceof Uint8Array) {
      return value;
    }
    if (value instanceof ArrayBuffer) {
      return new Uint8Array(value);
    }
    if (!Array.isArray(value)) {
      return value;
    }
    for (let i = 0; i < value.length; i++) {
      const byte = value[i];
      if (!Number.isInteger(byte) || byte < 0 || byte > 255) {
        return value;
      }
    }
    return Uint8Array.from(value);
  }

  function withTypedBytes(command, args) {
    if (command !== "download_file_by_binary" || args === null || typeof args !== "object") {
      return args;
    }
    const params = args.params;
    if (Array.isArray(params) && params.length === 2) {
      return Object.assign({}, args, {params: [params[0], asTypedBytes(params[1])]});
    }
    if (params !== null && typeof params === "object" && "binary" in params) {
      return Object.assign({}, args, {params: Object.assign({}, params, {binary: asTypedBytes(params.binary)})});
    }
    return args;
  }

  const bridge = {
    invoke: (command, args) => {
      const name = String(command);
      return call("invoke", {command: name, args: withTypedBytes(name, args === undefined ? {} : args)});
    },
    open: (url) => call("open", {url: String(url)}),
    window: {
      startDragging: () => call("startDragging", {}),
      isFullscreen: () => call("isFullscreen", {}),
      setFullscreen: (flag) => call("setFullscreen", {flag: Boolean(flag)}),
    },
    fs: {
      readFile: (name) => call("readFile", {name: String(name)}).then((bytes) => new Uint8Array(bytes)),
      writeFile: (name, bytes) => call("writeFile", {name: String(name), bytes: toBytes(bytes)}),
    },
    app: {
      getName: () => call("getName", {}),
      getVersion: () => call("getVersion", {}),
    },
  };
  for (const part of [bridge.window, bridge.fs, bridge.app, bridge]) {
    Object.freeze(part);
  }
  Object.defineProperty(window, "pageBridge", {value: bridge, enumerable: false, configurable: false, writable: false});
})();
