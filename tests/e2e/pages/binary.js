// Binary saves as a page makes them, and the upload endpoint as any page or frame could
// reach it. In the top document it runs the plan of the test (GET /plan):
//   {"calls": [call, ...]}, one after the other, each reported as "result"
//   {name, ok, value | error}. A call is one of
//   {name, command, args, bytes?}   pageBridge.invoke(command, args); `bytes`
//       {"length", "seed", "form": "uint8array" | "arraybuffer" | "array", "at": "binary" | 1}
//       puts the pattern bytes (see pattern) at params.binary or params[1]
//   {name, upload: {url, method, length, seed, type?}}   a fetch() of its own with the
//       pattern bytes as body ("TOKEN" in the url stands for a new token), or a Blob of
//       them with that type; ok when it resolves
//   {name, raw: {...}, token?}   a request posted straight to the bridge's carrier, as page
//       scripts can; "token" stands for a token uploaded by the last upload call
//   {name, frame: url}   a frame of `url` tries an upload and reports whether it got through
// At the end it reports "carried" with how each invocation that the bridge posted to its
// carrier held its bytes ("token" for uploaded bytes, "typed" for a typed array, "json"
// otherwise), "violations" with the addresses that the page's Content-Security-Policy
// blocked (each a text of words separated by blanks), and "done" with the number of calls.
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

// The bridge's requests to its carrier are window messages, which the page hears too.
const carried = [];
window.addEventListener("message", (event) => {
  const data = event.data;
  if (event.source !== window || !data || data.quarnBridge !== "request" || data.op !== "invoke") {
    return;
  }
  const params = data.args && data.args.params;
  const bytes = Array.isArray(params) ? params[1] : params && params.binary;
  carried.push(typeof data.bytesToken === "string" ? "token" : bytes instanceof Uint8Array ? "typed" : "json");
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

function uploadFrom(url, method, bytes) {
  const init = {method, mode: "no-cors", referrerPolicy: "origin"};
  if (method === "POST") {
    init.body = bytes;
  }
  return fetch(url, init);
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

let lastToken = null;
async function perform(call) {
  if (call.upload) {
    const up = call.upload;
    lastToken = newToken();
    const url = up.url.replace("TOKEN", lastToken);
    const bytes = pattern(up.length, up.seed);
    await uploadFrom(url, up.method, up.type ? new Blob([bytes], {type: up.type}) : bytes);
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
