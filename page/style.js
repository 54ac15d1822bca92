// The style script: gives every page the content style sheet, which hides the root scroll
// bar and tidies the layouts of a few sites for a window of their own, and, on macOS with
// a hidden title bar, the top-padding sheet, which makes room at the top of the page and
// turns the drag strip of the event script into a band across the top of the window.
(() => {
  "use strict";

  // From page/style-content.css, filled in at build time.
  const CONTENT_STYLE_SHEET = `
@CONTENT_STYLE_SHEET@`;

  // From page/style-top-padding.css, filled in at build time.
  const TOP_PADDING_STYLE_SHEET = `
@TOP_PADDING_STYLE_SHEET@`;

  // Registered on the window, so it runs after the event script's handler on the document.
  window.addEventListener("DOMContentLoaded", () => {
    const content = document.createElement("style");
    content.textContent = CONTENT_STYLE_SHEET;
    document.head.appendChild(content);

    const isMac = navigator.platform.toUpperCase().includes("MAC");
    const config = window.quarnConfig;
    if (config && config.hide_title_bar && isMac) {
      const topPadding = document.createElement("style");
      topPadding.textContent = TOP_PADDING_STYLE_SHEET;
      document.head.appendChild(topPadding);
    }
  });
})();
//# sourceURL=page/style.js
