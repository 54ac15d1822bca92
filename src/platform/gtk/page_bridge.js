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
  // costs seconds for a large file. Their answers come back as window messages, as all
  // answers do.
  const files = inFrame ? null : new MessageChannel();
  if (files !== null) {
    post({[tag]: "port"}, "*", [files.port2]);
  }

  // Where the program's web process extension moves a file's bytes itself, it gives this
  // world its functions, taken here before any script of the page runs: take() gives
  // the bytes of a read that the carrier answered with a token, as an array of the
  // page's own filled off the main thread, hold() keeps a copy of the bytes of a write
  // under a token that the carrier sends, and drop() lets such a copy go (see
  // platform/gtk/web_extension).
  // Elsewhere the bytes travel whole on the port.
  const pageFiles = inFrame ? null : window.quarnPageFiles;
  delete window.quarnPageFiles;
  const hasPageFiles = pageFiles !== null && typeof pageFiles === "object";
  // The most bytes held in one step: a few ms of copying.
  const holdStep = 4 << 20;
  // Lets the page's other work run between two steps: a message to a port of this
  // script's own is taken in turn with the page's other tasks, where a timer would be
  // held back 4 ms a step once timers nest.
  const pauses = hasPageFiles ? new MessageChannel() : null;
  const paused = [];
  const resume = pauses === null ? null : pauses.port2.postMessage.bind(pauses.port2);
  if (pauses !== null) {
    pauses.port1.onmessage = () => paused.shift()();
  }
  function pause() {
    return new Promise((resolve) => {
      paused.push(resolve);
      resume(null);
    });
  }

  // The calls on the port that the carrier has not yet said it has, each with the way to
  // post it again: a port's message that is posted as the document goes into the
  // back-forward cache may be lost, so they are posted again when the document comes
  // back. The carrier serves each id once.
  const unconfirmed = new Map();

  // `send(request)` posts the request the call makes.
  function newCall(op, fields, send) {
    if (inFrame) {
      return Promise.reject("Not allowed: the frame " + location.href + " may not use the page bridge");
    }
    return new Promise((resolve, reject) => {
      const id = ++lastId;
      pending.set(id, {resolve, reject});
      try {
        send(Object.assign({[tag]: "request", id, op}, fields));
      } catch (error) {
        pending.delete(id);
        unconfirmed.delete(id);
        reject(String(error));
      }
    });
  }

  function call(op, fields) {
    return newCall(op, fields, (request) => post(request, "*"));
  }

  // A call on the port, whose fields and the array buffers that it hands over rather
  // than copies `make()` gives, each time it is posted.
  function callOnPort(op, make) {
    return newCall(op, {}, (request) => {
      const send = () => {
        const [fields, transfer] = make();
        files.port1.postMessage(Object.assign({}, request, fields), transfer);
      };
      unconfirmed.set(request.id, send);
      send();
    });
  }

  if (files !== null) {
    window.addEventListener("pageshow", (event) => {
      if (!event.persisted) {
        return;
      }
      for (const [id, send] of unconfirmed) {
        try {
          send();
        } catch (error) {
          settle({[tag]: "reply", id, ok: false, error: String(error)});
        }
      }
    });
  }

  function settle(data) {
    if (data === null || typeof data !== "object") {
      return;
    }
    if (data[tag] === "received") {
      unconfirmed.delete(data.id);
      return;
    }
    if (data[tag] !== "reply") {
      return;
    }
    unconfirmed.delete(data.id);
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
    if (save === null || inFrame) {
      return call("invoke", {command, args});
    }
    if (save.bytes instanceof Blob) {
      return call("invoke", {command, args: save.withBytes(save.bytes)});
    }
    return callWithCopy("invoke", save.bytes, (copy) => ({command, args: save.withBytes(copy)}));
  }

  // Calls `op` on the port with the fields that `fieldsWith` makes around a copy of the
  // page's bytes, which is handed over: a window message would copy them far more slowly,
  // and the page keeps its own array as it was. A call posted again takes a new copy.
  function callWithCopy(op, typed, fieldsWith) {
    const length = typed.length;
    return callOnPort(op, () => {
      if (typed.length !== length) {
        throw "The bytes of the call were taken away before the call was sent";
      }
      const copy = typed.slice();
      return [fieldsWith(copy), [copy.buffer]];
    });
  }

  // The bytes go to the carrier as a typed array, or held by the web process extension.
  // An array that holds anything but bytes goes as it is, so the native side can say
  // what is wrong with it.
  function writeFile(name, bytes) {
    const typed = asTypedBytes(bytes);
    if (typed !== null && typed.length > fileLimit && !inFrame) {
      return Promise.reject("`" + name + "` is too large: " + typed.length +
          " bytes, and files of the Downloads folder are read and written up to " + fileLimit / 1048576 + " MiB");
    }
    if (typed === null) {
      const listed = Array.from(bytes);
      return callOnPort("writeFile", () => [{name, bytes: listed}, []]);
    }
    if (hasPageFiles) {
      return holdBytes(name, typed).then((held) => callOnPort("writeFile", () => [{name, held}, []]));
    }
    return callWithCopy("writeFile", typed, (copy) => ({name, bytes: copy}));
  }

  // The page's bytes held for a write, a step at a time with the page's other work in
  // between; the token under which they are held. The bytes are taken from the page's
  // array as the steps go on, as a stream takes its chunks: an array that the page
  // changes meanwhile is written as it is when each step is taken.
  async function holdBytes(name, typed) {
    const length = typed.length;
    let held = null;
    try {
      for (let offset = 0; offset === 0 || offset < length; offset += holdStep) {
        if (offset > 0) {
          await pause();
          // An array that lost its bytes meanwhile (its buffer handed on elsewhere)
          // would leave a shorter file under the name.
          if (typed.length !== length) {
            throw "The bytes for `" + name + "` were taken away while they were written";
          }
        }
        const next = typed.subarray(offset, offset + holdStep);
        // The extension takes the bytes under a token out before it adds to them, and
        // lets them go itself when that fails.
        const token = held;
        held = null;
        held = token === null ? pageFiles.hold(next) : pageFiles.hold(next, token);
      }
    } catch (error) {
      if (held !== null) {
        pageFiles.drop(held);
      }
      throw error instanceof Error ? error.message : String(error);
    }
    return held;
  }

  // A file's bytes from the carrier: whole, or a token to take them by.
  function fileBytes(value) {
    if (value instanceof Uint8Array) {
      return value;
    }
    if (value instanceof ArrayBuffer) {
      return new Uint8Array(value);
    }
    if (hasPageFiles && value !== null && typeof value === "object" && typeof value.fileToken === "string") {
      return new Promise((resolve, reject) => pageFiles.take(value.fileToken, resolve, reject));
    }
    throw "The answer holds no file";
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
      readFile: (name) => callOnPort("readFile", () => [{name: String(name)}, []]).then(fileBytes),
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
