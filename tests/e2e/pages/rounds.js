// Rounds of navigation while bridge calls are on their way, between two pages of the
// site (rounds-one.html and rounds-two.html). Each visit of a page, a new document or
// one back from the back-forward cache, first waits for the calls that were still on
// their way when the document was last left, then makes a batch of calls and waits for
// them, and reports "visit" {number, page, restored, problems}: every call that did not
// settle with its own answer. Then it makes another batch and leaves at once or a few
// milliseconds later, while those calls are still on their way: by a sized pop-up that
// the page scripts show in place, by a link, by setting the location, or back through
// the history. The visit after the last round reports "last" and stays.
"use strict";

const rounds = Number(new URLSearchParams(location.search).get("rounds"));
const page = document.documentElement.dataset.page;
// How much one call may take before it counts as never settled.
const patience = 20000;

function nextVisit() {
  const number = Number(sessionStorage.getItem("visit") || "0") + 1;
  sessionStorage.setItem("visit", String(number));
  return number;
}

const text = (value) => new TextEncoder().encode(value);
const same = (a, b) => a instanceof Uint8Array && a.length === b.length && a.every((x, i) => x === b[i]);

// One call of each kind, by the window and by the port, each with what its own answer
// is; `tag` makes the answers of one batch its own.
function batch(tag) {
  const bytes = text("bytes of " + tag);
  const calls = [
    ["name", () => pageBridge.app.getName(), (ok, v) => ok && v === "Corvana"],
    ["version", () => pageBridge.app.getVersion(), (ok, v) => ok && v === "1.0.0"],
    ["fullscreen", () => pageBridge.window.isFullscreen(), (ok, v) => ok && v === false],
    ["unknown", () => pageBridge.invoke("no_such_command_" + tag, {}),
      (ok, v) => !ok && v === "command no_such_command_" + tag + " not found"],
    ["write", () => pageBridge.fs.writeFile(tag + ".txt", bytes), (ok, v) => ok && v === null],
    ["read", () => pageBridge.fs.readFile("rounds.txt"), (ok, v) => ok && same(v, text("the rounds' file"))],
    ["download", () => pageBridge.invoke("download_file",
        {params: {url: "https://corvana.test/served?" + tag, filename: tag + ".txt"}}), (ok, v) => ok && v === null],
    ["binary", () => pageBridge.invoke("download_file_by_binary", {params: [tag + ".bin", bytes]}),
      (ok, v) => ok && v === null],
    ["second read", () => pageBridge.fs.readFile("rounds.txt"), (ok, v) => ok && same(v, text("the rounds' file"))],
    ["second binary", () => pageBridge.invoke("download_file_by_binary", {params: [tag + "-2.bin", bytes]}),
      (ok, v) => ok && v === null],
    ["blob", () => pageBridge.invoke("download_file_by_binary", {params: [tag + "-blob.bin", new Blob([bytes])]}),
      (ok, v) => ok && v === null],
  ];
  return calls.map(([name, start, check]) => {
    const call = {name, settled: 0, outcome: null, check};
    call.done = new Promise((resolve) => resolve(start())).then(
        (value) => { call.settled++; call.outcome = [true, value]; },
        (error) => { call.settled++; call.outcome = [false, error]; });
    return call;
  });
}

function shown(value) {
  if (value instanceof Uint8Array) {
    return "bytes " + JSON.stringify(new TextDecoder().decode(value));
  }
  return value instanceof Error ? "Error " + value.message : JSON.stringify(value);
}

// Waits for the calls, `patience` at most, and says what is wrong with each that did
// not settle once with its own answer.
async function problems(calls) {
  await Promise.race([Promise.all(calls.map((call) => call.done)), new Promise((r) => setTimeout(r, patience))]);
  return calls.filter((call) => call.settled !== 1 || !call.check(...call.outcome)).map((call) => call.name + ": " +
      (call.outcome ? (call.outcome[0] ? "value " : "error ") + shown(call.outcome[1]) : "no answer"));
}

let leftBehind = null;

async function visit(restored) {
  const number = nextVisit();
  const tag = "v" + number + "-" + page;
  const found = [];
  if (leftBehind !== null) {
    found.push(...(await problems(leftBehind)).map((problem) => "left behind, " + problem));
    leftBehind = null;
  }
  found.push(...await problems(batch(tag)));
  const last = number > 2 * rounds;
  await report(last ? "last" : "visit", {number, page, restored, problems: found});
  if (!last) {
    leftBehind = batch(tag + "-left");
    if (number % 4 === 0) {
      leave(number);
    } else {
      setTimeout(() => leave(number), Math.floor(Math.random() * 25));
    }
  }
}

function leave(number) {
  const target = (page === "one" ? "/rounds-two.html" : "/rounds-one.html") + "?rounds=" + rounds;
  const ways = page === "one" ? ["popup", "location", "link"] : ["back", "link", "back", "popup", "back", "location"];
  const way = ways[Math.floor(number / 2) % ways.length];
  if (way === "popup") {
    window.open(target, "rounds", "width=480,height=640");
  } else if (way === "location") {
    location.href = target;
  } else if (way === "link") {
    const link = document.createElement("a");
    link.href = target;
    document.body.appendChild(link);
    link.click();
  } else {
    history.back();
  }
}

window.addEventListener("pageshow", (event) => visit(event.persisted));
