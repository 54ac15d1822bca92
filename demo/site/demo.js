// The demo page: each control calls what a wrapped site would use, and says what came
// back. The files for the link downloads come from a server on loopback that
// scripts/run.sh starts beside the program.
"use strict";

const FILES = "http://127.0.0.1:17380/";
const NOTE = "corvana-demo-note.txt";

// The download notices of the program, word for word, in both of its languages.
const NOTICES = {
  en: ["Start downloading~", "Download successful, saved to download directory~"],
  zh: ["开始下载中~", "下载成功，已保存到下载目录~"],
};

const $ = (id) => document.getElementById(id);

function say(element, text, good) {
  element.textContent = text;
  element.className = good === undefined ? "result" : "result status " + (good ? "good" : "bad");
}

async function checkFileServer() {
  const status = $("server-status");
  try {
    await fetch(FILES + "notes.txt", {method: "HEAD", mode: "no-cors", cache: "no-store"});
    status.textContent = "Loopback file server: running at " + FILES;
    status.className = "status good";
  } catch (error) {
    status.textContent = "Loopback file server: not running, so the first three rows fail. " +
        "scripts/run.sh starts it at " + FILES + ".";
    status.className = "status bad";
  }
}

function showToasts(language) {
  NOTICES[language].forEach((text, index) => setTimeout(() => window.quarnToast(text), index * 900));
}

function saveBlob() {
  const text = "Saved from a Blob of the demo page at " + new Date().toISOString() + ".\n";
  const url = URL.createObjectURL(new Blob([text], {type: "text/plain"}));
  const anchor = document.createElement("a");
  anchor.href = url;
  anchor.download = "corvana-demo-blob.txt";
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
  setTimeout(() => URL.revokeObjectURL(url), 10000);
}

function showZoom() {
  $("zoom-level").textContent = document.documentElement.style.zoom || "100%";
}

async function showWindowState() {
  $("window-size").textContent = window.innerWidth + " × " + window.innerHeight;
  try {
    $("fullscreen-state").textContent = (await pageBridge.window.isFullscreen()) ? "yes" : "no";
  } catch (error) {
    $("fullscreen-state").textContent = String(error);
  }
}

document.addEventListener("DOMContentLoaded", () => {
  pageBridge.app.getName().then((name) => { $("app-name").textContent = name; });
  pageBridge.app.getVersion().then((version) => { $("app-version").textContent = "version " + version; });
  checkFileServer();

  $("download-file").addEventListener("click", () => {
    const result = $("download-result");
    say(result, "download_file: fetching notes.txt…");
    pageBridge.invoke("download_file", {params: {url: FILES + "notes.txt", filename: "notes.txt"}})
        .then(() => say(result, "download_file: notes.txt is in your Downloads folder.", true),
            (error) => say(result, "download_file failed: " + error, false));
  });
  $("blob").addEventListener("click", saveBlob);

  $("toast-en").addEventListener("click", () => showToasts("en"));
  $("toast-zh").addEventListener("click", () => showToasts("zh"));

  new MutationObserver(showZoom).observe(document.documentElement, {attributes: true, attributeFilter: ["style"]});
  showZoom();

  $("open-browser").addEventListener("click", () => window.open("https://example.org/"));
  $("open-here").addEventListener("click", () => window.open("popup.html", "demo-popup", "width=480,height=640"));

  $("write-note").addEventListener("click", () => {
    const bytes = new TextEncoder().encode($("note").value);
    pageBridge.fs.writeFile(NOTE, bytes)
        .then(() => say($("file-result"), "Wrote " + bytes.length + " bytes to " + NOTE + " in Downloads.", true),
            (error) => say($("file-result"), "writeFile failed: " + error, false));
  });
  $("read-note").addEventListener("click", () => {
    pageBridge.fs.readFile(NOTE)
        .then((bytes) => {
          $("note").value = new TextDecoder().decode(bytes);
          say($("file-result"), "Read " + bytes.length + " bytes back from " + NOTE + ".", true);
        }, (error) => say($("file-result"), "readFile failed: " + error, false));
  });

  $("fullscreen").addEventListener("click", async () => {
    await pageBridge.window.setFullscreen(!(await pageBridge.window.isFullscreen()));
    setTimeout(showWindowState, 300);
  });
  window.addEventListener("resize", showWindowState);
  showWindowState();
});
