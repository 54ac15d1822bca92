// Tells the test's server what the page saw: its address, its user agent, its
// visibility and viewport, and the page bridge's answer to app.getName. The report is
// a simple request, so that pages of the asset store can send it across origins.
"use strict";

window.addEventListener("load", async () => {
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
