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

  // The calls that carry a file's bytes go to the carrier on a port of their own (see
  // bridge_carrier.js): a window message is read by the scripts of both worlds, which
  // costs seconds for a large file.
  const files = inFrame ? null : new MessageChannel();
  // A carrier that takes large files a piece at a time says so on the port, with the
  // size of its pieces; to any other, files go whole.
  let pieceSize = 0;
  if (files !== null) {
    post({[tag]: "port"}, "*", [files.port2]);
    files.port1.onmessage = (event) => {
      const data = event.data;
      if (data !== null && typeof data === "object" && data[tag] === "pieces") {
        pieceSize = Number.isSafeInteger(data.size) && data.size > 0 ? data.size : 0;
        return;
      }
      settle(data);
    };
  }

  // `transfer` lists array buffers that a call on the port hands over rather than copies.
  function call(op, fields, transfer = null) {
    if (inFrame) {
      return Promise.reject("Not allowed: the frame " + location.href + " may not use the page bridge");
    }
    return new Promise((resolve, reject) => {
      const id = ++lastId;
      pending.set(id, {resolve, reject});
      try {
        const request = Object.assign({[tag]: "request", id, op}, fields);
        if (transfer === null) {
          post(request, "*");
        } else {
          files.port1.postMessage(request, transfer);
        }
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function settle(data) {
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
  }

  window.addEventListener("message", (event) => {
    if (event.source === window) {
      settle(event.data);
    }
  });

  // The most bytes that fs.readFile and fs.writeFile carry: the program puts its limit here.
  const fileLimit = Number("@FILE_LIMIT@");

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

  // A binary save's bytes: a Blob goes as it is (the carrier saves it without reading
  // it), anything else as a typed array when it holds bytes.
  function asSavedBytes(value) {
    return value instanceof Blob ? value : asTypedBytes(value);
  }

  // The arguments of a binary save with its bytes put in by `withBytes`, or null for
  // any other call.
  function binarySave(command, args) {
    if (command !== "download_file_by_binary" || args === null || typeof args !== "object") {
      return null;
    }
    const params = args.params;
    if (Array.isArray(params) && params.length === 2) {
      const bytes = asSavedBytes(params[1]);
      return bytes && {bytes, withBytes: (value) => Object.assign({}, args, {params: [params[0], value]})};
    }
    if (params !== null && typeof params === "object" && "binary" in params) {
      const bytes = asSavedBytes(params.binary);
      return bytes && {
        bytes,
        withBytes: (value) => Object.assign({}, args, {params: Object.assign({}, params, {binary: value})}),
      };
    }
    return null;
  }

  // A binary save's bytes go to the carrier as one typed array, which it uploads to the
  // program ahead of the call, or as the Blob they are in (see bridge_carrier.js).
  function invoke(command, args) {
    const save = binarySave(command, args);
    return call("invoke", {command, args: save === null || inFrame ? args : save.withBytes(save.bytes)});
  }

  // The bytes go to the carrier as typed arrays: whole, or in pieces to a carrier that
  // takes them so. An array that holds anything but bytes goes as it is, so the native
  // side can say what is wrong with it.
  function writeFile(name, bytes) {
    const typed = asTypedBytes(bytes);
    if (typed !== null && typed.length > fileLimit && !inFrame) {
      return Promise.reject("`" + name + "` is too large: " + typed.length +
          " bytes, and files of the Downloads folder are read and written up to " + fileLimit / 1048576 + " MiB");
    }
    if (typed === null) {
      return call("writeFile", {name, bytes: Array.from(bytes)}, []);
    }
    if (pieceSize > 0 && typed.length > pieceSize) {
      return writeInPieces(name, typed);
    }
    // A copy of the page's bytes is handed over: a window message would copy them far
    // more slowly, and the page keeps its own array as it was.
    const copy = typed.slice();
    return call("writeFile", {name, bytes: copy}, [copy.buffer]);
  }

  // A large file goes to the carrier a piece at a time, each a copy handed over, and
  // each sent once the carrier has taken the last, so that other calls go on between
  // them and the page never waits for one copy of the whole. The pieces are taken from
  // the page's array as the write goes on, as a stream takes its chunks: an array that
  // the page changes before the promise settles is written as it is when each piece is
  // taken.
  async function writeInPieces(name, typed) {
    const length = typed.length;
    const token = await call("writeOpen", {}, []);
    try {
      for (let offset = 0; offset < length; offset += pieceSize) {
        const piece = typed.slice(offset, offset + pieceSize);
        // An array that lost its bytes meanwhile (its buffer handed on elsewhere) would
        // leave a shorter file under the name.
        if (piece.length !== Math.min(pieceSize, length - offset)) {
          throw "The bytes for `" + name + "` were taken away while they were written";
        }
        await call("writePiece", {token, bytes: piece}, [piece.buffer]);
      }
    } catch (error) {
      call("fileDone", {token}, []).catch(() => {});
      throw error;
    }
    return call("writeFile", {name, token}, []);
  }

  // A file's bytes from the carrier: whole, or, for a large file, a token under which
  // the carrier hands them over a piece at a time into one array of the file's size.
  async function fileBytes(value) {
    if (value instanceof Uint8Array) {
      return value;
    }
    if (value instanceof ArrayBuffer) {
      return new Uint8Array(value);
    }
    if (value === null || typeof value !== "object" || typeof value.filePieces !== "string" ||
        !Number.isSafeInteger(value.size)) {
      throw "The answer holds no file";
    }
    const token = value.filePieces;
    try {
      const bytes = new Uint8Array(value.size);
      for (let offset = 0; offset < bytes.length;) {
        const piece = await call("readPiece", {token, offset}, []);
        if (!(piece instanceof Uint8Array) || piece.length === 0) {
          throw "The file's bytes ended early";
        }
        bytes.set(piece, offset);
        offset += piece.length;
      }
      return bytes;
    } catch (error) {
      call("fileDone", {token}, []).catch(() => {});
      throw String(error);
    }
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
      readFile: (name) => call("readFile", {name: String(name)}, []).then(fileBytes),
      writeFile: (name, bytes) => {
        try {
          return writeFile(String(name), bytes);
        } catch (error) {
          return Promise.reject(String(error));
        }
      },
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
//# sourceURL=platform/gtk/page_bridge.js
