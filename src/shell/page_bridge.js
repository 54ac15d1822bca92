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

  // A binary save's bytes go ahead of the call as the bodies of fetch() calls to the
  // program's upload scheme, which takes them as they are; the call then names them by a
  // token of the page's own making. Through window messages and a script message they
  // would be copied several times and travel as text. They go in parts one after the
  // other: WebKit copies a request body several times on its way, and copies of a few
  // MiB cost far less than copies of the whole. `fetch` is the one the document started
  // with, not a wrapper that page scripts may have put in its place.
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

  // The token of the uploaded bytes, or null when the upload did not go through (a
  // Content-Security-Policy of the page may forbid it, for one).
  async function uploadBytes(bytes) {
    const token = newToken();
    let offset = 0;
    try {
      do {
        const end = Math.min(bytes.length, offset + uploadPart);
        await upload("quarn-bytes://upload/" + token + "?offset=" + offset + "&size=" + bytes.length,
            {method: "POST", mode: "no-cors", body: bytes.subarray(offset, end), credentials: "omit", cache: "no-store"});
        offset = end;
      } while (offset < bytes.length);
    } catch (error) {
      return null;
    }
    return token;
  }

  // The bytes of a binary save as one typed array, when they are bytes at all. An array
  // that holds anything but bytes stays as it is, so the native side can say what is
  // wrong with it.
  function asTypedBytes(value) {
    if (value instanceof Uint8Array) {
      return value;
    }
    if (value instanceof ArrayBuffer) {
      return new Uint8Array(value);
    }
    if (!Array.isArray(value)) {
      return null;
    }
    for (let i = 0; i < value.length; i++) {
      const byte = value[i];
      if (!Number.isInteger(byte) || byte < 0 || byte > 255) {
        return null;
      }
    }
    return Uint8Array.from(value);
  }

  // The arguments of a binary save with its bytes put in by `withBytes`, or null for
  // any other call.
  function binarySave(command, args) {
    if (command !== "download_file_by_binary" || args === null || typeof args !== "object") {
      return null;
    }
    const params = args.params;
    if (Array.isArray(params) && params.length === 2) {
      const bytes = asTypedBytes(params[1]);
      return bytes && {bytes, withBytes: (value) => Object.assign({}, args, {params: [params[0], value]})};
    }
    if (params !== null && typeof params === "object" && "binary" in params) {
      const bytes = asTypedBytes(params.binary);
      return bytes && {
        bytes,
        withBytes: (value) => Object.assign({}, args, {params: Object.assign({}, params, {binary: value})}),
      };
    }
    return null;
  }

  // Without the upload the typed array goes with the call, and the carrier sends it on
  // as base64: slower, but the save still happens.
  function invoke(command, args) {
    const save = binarySave(command, args);
    if (save === null || inFrame) {
      return call("invoke", {command, args});
    }
    return uploadBytes(save.bytes).then((token) => token === null
        ? call("invoke", {command, args: save.withBytes(save.bytes)})
        : call("invoke", {command, args: save.withBytes([]), bytesToken: token}));
  }

  const bridge = {
    invoke: (command, args) => invoke(String(command), args === undefined ? {} : args),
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
