// Tells the test's server what the page saw: its address, its user agent, its
// visibility and viewport, and the page bridge's answer to app.getName. The report is
// a simple request, so that pages of the asset store can send it across origins.
"use strict";

// The program shows its window just after it starts the page's load, so a page that
// loads first is hidden until then: the report waits for it to be shown (10 s at most,
// and then says what it is).
function shown() {
  if (document.visibilityState === "visible")
    return Promise.resolve();
  return new Promise((resolve) => {
    document.addEventListener("visibilitychange", () => {
      if (document.visibilityState === "visible")
        resolve();
    });
    setTimeout(resolve, 10000);
  });
}

window.addEventListener("load", async () => {
  await shown();
  const name = await pageBridge.app.getName().then(
      (value) => ({ok: true, value}), (error) => ({ok: false, error: String(error)}));
  fetch("https://corvana.test/report", {
    method: "POST",
    mode: "no-cors",
    body: JSON.stringify({
      href: location.href,
      userAgent: navigator.userAgent,
      visibility: document.visibilityState,
      width: innerWidth,
      height: innerHeight,
      name,
    }),
  });
});
