// Binary saves as a page makes them, and the upload endpoint as any page or frame could
// reach it. In the top document it runs the plan of the test (GET /plan):
//   {"calls": [call, ...]}, one after the other, each reported as "result"
//   {name, ok, value | error}. A call is one of
//   {name, command, args, bytes?}   pageBridge.invoke(command, args); `bytes`
//       {"length", "seed", "form": "uint8array" | "arraybuffer" | "array", "at": "binary" | 1}
//       puts the pattern bytes (see pattern) at params.binary or params[1]
//   {name, upload: {url, method, length, seed, body?, type?, accept?, via?}}   a request
//       of the page's own ("TOKEN" in the url stands for a new token) with a body of the
//       pattern bytes as `body` says: "bytes" (a Uint8Array, the default), "blob" (a
//       Blob of them, of `type` when given), "formdata" (a FormData with a File of them),
//       "empty"; an Accept header `accept` when given; by fetch() or, with via "xhr",
//       by XMLHttpRequest; ok when it succeeds
//   {name, raw: {...}, token?}   a request posted straight to the bridge's carrier, as page
//       scripts can; "token" stands for a token uploaded by the last upload call
//   {name, frame: url}   a frame of `url` tries an upload and reports whether it got through
//   {name, write: {file, length, seed?, withName?, shrinkTo?}}   pageBridge.fs.writeFile(file,
//       pattern bytes), or zeros without a seed; with "withName", app.getName() is called
//       right after it, and its value is {order ("name write" when getName answered
//       first)}; with "shrinkTo", the bytes are in a resizable buffer that is shrunk to
//       that many bytes right after the call
//   {name, read: {file, length, seed}}   pageBridge.fs.readFile(file) with app.getName()
//       called right after it; its value is {length, same (as the pattern), typed (a
//       Uint8Array), order ("name read" when getName answered first)}
// At the end it reports "carried" with how each invocation that the bridge posted to its
// carrier as a window message, which the page hears too, held its bytes ("typed" for a
// typed array, "json" otherwise), "violations" with the addresses that the page's
// Content-Security-Policy blocked (each a text of words separated by blanks), and "done"
// with the number of calls.
"use strict";

// Byte i of a pattern: neither constant nor periodic in any small power of two, so
// a lost, doubled or misplaced piece shows.
function pattern(length, seed) {
  const bytes = new Uint8Array(length);
  for (let i = 0; i < length; i++) {
    bytes[i] = (i * 7 + seed + (i >> 11)) & 255;
  }
  return bytes;
}

function newToken() {
  return Array.from(crypto.getRandomValues(new Uint8Array(16)), (b) => b.toString(16).padStart(2, "0")).join("");
}

const violations = [];
document.addEventListener("securitypolicyviolation", (event) => violations.push(event.blockedURI));

// The bridge's requests to its carrier that are window messages, which the page hears too.
const carried = [];
window.addEventListener("message", (event) => {
  const data = event.data;
  if (event.source !== window || !data || data.quarnBridge !== "request" || data.op !== "invoke") {
    return;
  }
  const params = data.args && data.args.params;
  const bytes = Array.isArray(params) ? params[1] : params && params.binary;
  carried.push(bytes instanceof Uint8Array ? "typed" : "json");
});

let rawId = 1000000;
function postRaw(request) {
  const id = ++rawId;
  return new Promise((resolve, reject) => {
    window.addEventListener("message", function listen(event) {
      const data = event.data;
      if (event.source === window && data && data.quarnBridge === "reply" && data.id === id) {
        window.removeEventListener("message", listen);
        (data.ok ? resolve : reject)(data.ok ? data.value : data.error);
      }
    });
    window.postMessage(Object.assign({quarnBridge: "request", id}, request), "*");
  });
}

function uploadFrom(url, method, body, accept) {
  const init = {method, mode: "no-cors", referrerPolicy: "origin"};
  if (method === "POST") {
    init.body = body;
  }
  if (accept) {
    init.headers = {Accept: accept};
  }
  return fetch(url, init);
}

function uploadByXhr(url, method, body) {
  return new Promise((resolve, reject) => {
    const xhr = new XMLHttpRequest();
    xhr.open(method, url);
    xhr.onload = () => (xhr.status >= 200 && xhr.status < 300 ? resolve() : reject("status " + xhr.status));
    xhr.onerror = () => reject("network error");
    xhr.send(body);
  });
}

function uploadBody(up) {
  const bytes = pattern(up.length, up.seed);
  switch (up.body || "bytes") {
    case "blob":
      return up.type ? new Blob([bytes], {type: up.type}) : new Blob([bytes]);
    case "formdata": {
      const form = new FormData();
      form.append("file", new File([bytes], "bytes.bin"));
      return form;
    }
    case "empty":
      return new Uint8Array(0);
    default:
      return bytes;
  }
}

function inFrame(url) {
  return new Promise((resolve) => {
    window.addEventListener("message", function listen(event) {
      if (event.data && event.data.frameUpload !== undefined) {
        window.removeEventListener("message", listen);
        resolve(event.data.frameUpload);
      }
    });
    const frame = document.createElement("iframe");
    frame.src = url;
    document.body.appendChild(frame);
  });
}

function same(bytes, expected) {
  if (bytes.length !== expected.length) {
    return false;
  }
  for (let i = 0; i < bytes.length; i++) {
    if (bytes[i] !== expected[i]) {
      return false;
    }
  }
  return true;
}

async function readWithName(read) {
  const order = [];
  const reading = pageBridge.fs.readFile(read.file).then((bytes) => {
    order.push("read");
    return bytes;
  });
  const naming = pageBridge.app.getName().then(() => order.push("name"));
  const [bytes] = await Promise.all([reading, naming]);
  return {
    length: bytes.length,
    same: same(bytes, pattern(read.length, read.seed)),
    typed: bytes instanceof Uint8Array,
    order: order.join(" "),
  };
}

let lastToken = null;
async function perform(call) {
  if (call.write) {
    const write = call.write;
    if (write.shrinkTo !== undefined) {
      const buffer = new ArrayBuffer(write.length, {maxByteLength: write.length});
      new Uint8Array(buffer).set(pattern(write.length, write.seed));
      const writing = pageBridge.fs.writeFile(write.file, new Uint8Array(buffer));
      buffer.resize(write.shrinkTo);
      return writing;
    }
    const writing = pageBridge.fs.writeFile(
        write.file, write.seed === undefined ? new Uint8Array(write.length) : pattern(write.length, write.seed));
    if (!write.withName) {
      return writing;
    }
    const order = [];
    await Promise.all([writing.then(() => order.push("write")), pageBridge.app.getName().then(() => order.push("name"))]);
    return {order: order.join(" ")};
  }
  if (call.read) {
    return readWithName(call.read);
  }
  if (call.upload) {
    const up = call.upload;
    lastToken = newToken();
    const url = up.url.replace("TOKEN", lastToken);
    const body = uploadBody(up);
    await (up.via === "xhr" ? uploadByXhr(url, up.method, body) : uploadFrom(url, up.method, body, up.accept));
    return null;
  }
  if (call.raw) {
    const request = Object.assign({}, call.raw);
    if (request.bytesToken === "token") {
      request.bytesToken = lastToken;
    }
    return postRaw(request);
  }
  if (call.frame) {
    const outcome = await inFrame(call.frame);
    if (!outcome.ok) {
      throw outcome.error;
    }
    return outcome.value;
  }
  const args = call.args;
  if (call.bytes) {
    const made = pattern(call.bytes.length, call.bytes.seed);
    const value = {uint8array: made, arraybuffer: made.buffer, array: Array.from(made)}[call.bytes.form];
    if (call.bytes.at === 1) {
      args.params[1] = value;
    } else {
      args.params.binary = value;
    }
  }
  return pageBridge.invoke(call.command, args);
}

async function runPlan() {
  const plan = await (await fetch("/plan")).json();
  for (const call of plan.calls) {
    await perform(call).then(
        (value) => report("result", {name: call.name, ok: true, value: value === undefined ? null : value}),
        (error) => report("result", {name: call.name, ok: false, error: String(error)}));
  }
  await report("carried", carried.join(" "));
  await report("violations", violations.join(" "));
  report("done", plan.calls.length);
}

// In a frame: one upload to the endpoint, its outcome posted to the top document.
async function uploadAsFrame() {
  const outcome = await uploadFrom("quarn-bytes://upload/" + newToken() + "?offset=0&size=1000", "POST",
      pattern(1000, 5)).then(
      () => ({ok: true, value: location.origin}), (error) => ({ok: false, error: String(error)}));
  window.top.postMessage({frameUpload: outcome}, "*");
}

window.addEventListener("load", window.top === window ? runPlan : uploadAsFrame);
