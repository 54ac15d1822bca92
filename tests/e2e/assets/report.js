// Pages of the asset store report to the test server across origins; the report is
// a simple request, so it needs no permission of the server's.
"use strict";

window.addEventListener("load", async () => {
  const outcome = await pageBridge.invoke("no_such_command", {}).then(
      () => ({ok: true}), (error) => ({ok: false, error: String(error)}));
  fetch("https://corvana.test/report", {
    method: "POST",
    mode: "no-cors",
    body: JSON.stringify({name: "asset", value: {href: location.href, outcome, config: window.quarnConfig}}),
  });
});
