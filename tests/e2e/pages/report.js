// Shared by the test pages. report(name, value) sends one named value to the test
// server of the page's own origin, where the test waits for it with wait_report.
"use strict";

function report(name, value) {
  return fetch("/report", {
    method: "POST",
    headers: {"Content-Type": "application/json"},
    body: JSON.stringify({name: name, value: value === undefined ? null : value}),
  });
}

// What every page can tell about the document it is in.
function pageState() {
  return {
    path: location.pathname + location.search,
    config: window.quarnConfig === undefined ? null : window.quarnConfig,
    width: window.innerWidth,
    height: window.innerHeight,
  };
}

// A script error on a test page shows up in the failure message of the test.
window.addEventListener("error", (event) => {
  report("page-error", `${event.message} (${event.filename}:${event.lineno})`);
});
window.addEventListener("unhandledrejection", (event) => {
  report("page-error", String(event.reason));
});
