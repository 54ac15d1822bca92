// The style script: gives every page the content style sheet, which hides the root scroll
// bar and tidies the layouts of a few sites for a window of their own, and, on macOS with
// a hidden title bar, the top-padding sheet, which makes room at the top of the page and
// turns the drag strip of the event script into a band across the top of the window.
(() => {
  "use strict";

  const CONTENT_STYLE_SHEET = `
html::-webkit-scrollbar {
  display: none !important;
}
#reader-root .ad-slot-top,
#reader-root .ad-slot-inline,
#reader-root .site-footer,
#reader-root .app-download-banner,
#forum-app .sidebar-promo,
#forum-app .footer-links,
#forum-app [data-testid="sponsored-thread"],
.docs-shell .feedback-widget,
.docs-shell .cookie-consent,
.docs-shell .site-footer,
#player-page .ad-overlay,
#player-page .related-promo,
#player-page [data-testid="premium-upsell"],
#mailbox-app .upgrade-banner,
#mailbox-app .sidebar-ads,
.notes-workspace .onboarding-tour,
.notes-workspace .mobile-app-prompt,
#shop-front .newsletter-popup,
#shop-front .footer-menu,
#news-home [data-testid="cookie-banner"],
#news-home .sticky-ad-rail,
#news-home .subscribe-footer {
  display: none !important;
}
#app > header .right .avatar.logged-in {
  opacity: 0;
  transition: opacity 0.3s;
}
#app > header .right .avatar.logged-in:hover {
  opacity: 1;
}
#reader-root .article-body {
  word-break: break-word;
}
#reader-root .article-header {
  margin-top: 0 !important;
}
#reader-root .reading-progress {
  visibility: hidden !important;
}
#forum-app .thread-list {
  max-width: 100%;
}
#forum-app .reply-box {
  position: static !important;
}
#forum-app .post-content pre {
  white-space: pre-wrap;
  word-break: break-all;
}
.docs-shell .content-column {
  margin: 0 auto;
}
.docs-shell .toc-rail {
  top: 0 !important;
}
.docs-shell .version-switcher {
  visibility: hidden;
}
#player-page .video-column {
  width: 100% !important;
}
#player-page .comment-text {
  word-break: break-word;
}
#mailbox-app .message-body {
  overflow-wrap: anywhere;
}
#mailbox-app .folder-list {
  padding-bottom: 0 !important;
}
.notes-workspace .editor-area {
  padding: 0 16px !important;
}
.notes-workspace .share-bar {
  position: static !important;
}
#shop-front .product-title {
  word-break: break-word;
}
#shop-front .chat-launcher {
  display: none !important;
}
#news-home .headline {
  word-break: break-word;
}
#news-home .top-strip {
  margin-bottom: 0 !important;
}
#news-home .app-promo-sheet {
  visibility: hidden !important;
}
#news-home .story-grid {
  max-width: 100% !important;
}
@media only screen and (min-width: 1000px) {
  #reader-root .article-body {
    max-width: 760px;
    margin: 0 auto;
  }
  #reader-root .side-notes {
    position: absolute;
    right: 24px;
  }
  #forum-app .thread-list {
    width: 72%;
  }
  #forum-app .forum-sidebar {
    width: 26%;
  }
  .docs-shell .content-column {
    max-width: 860px;
  }
  .docs-shell .nav-rail {
    width: 240px;
  }
  #player-page .video-column {
    width: 68% !important;
  }
  #player-page .up-next {
    width: 30%;
  }
  #mailbox-app .reading-pane {
    padding: 0 24px;
  }
  #mailbox-app .folder-list {
    width: 220px;
  }
  .notes-workspace .editor-area {
    max-width: 900px;
    margin: 0 auto;
  }
  #shop-front .product-grid {
    padding: 0 32px;
  }
  #shop-front .filters {
    width: 240px;
  }
  #news-home .story-grid {
    margin: 0 auto;
  }
  #news-home .opinion-column {
    padding-left: 16px;
  }
}
@media only screen and (min-width: 1265px) {
  #reader-root .article-body {
    max-width: 820px;
  }
  #forum-app .thread-list {
    width: 76%;
  }
  .docs-shell .content-column {
    max-width: 960px;
  }
  #player-page .video-column {
    width: 72% !important;
  }
  #mailbox-app .reading-pane {
    padding: 0 40px;
  }
  .notes-workspace .editor-area {
    max-width: 1000px;
  }
  #shop-front .product-grid {
    padding: 0 48px;
  }
  #news-home .story-grid {
    max-width: 1200px !important;
  }
}
@media (min-width:1280px) {
  #player-page .up-next {
    width: 26%;
  }
}
`;

  const TOP_PADDING_STYLE_SHEET = `
#reader-root .top-bar {
  padding-top: 20px !important;
}
#reader-root .article-header {
  top: 20px !important;
}
#forum-app .forum-header {
  padding-top: 22px;
}
#forum-app .forum-sidebar {
  top: 20px !important;
}
#forum-app .new-thread-button {
  margin-top: 8px;
}
.docs-shell .site-header {
  padding-top: 20px !important;
}
.docs-shell .nav-rail {
  top: 20px !important;
}
.docs-shell .search-overlay {
  top: 30px !important;
}
#player-page .masthead {
  padding-top: 20px !important;
}
#player-page .masthead .logo {
  margin-top: 4px;
}
#player-page .mini-guide {
  top: 20px !important;
}
#mailbox-app .app-header {
  padding-top: 18px;
}
#mailbox-app .app-header .account-switcher {
  top: 24px !important;
}
#mailbox-app .folder-list {
  margin-top: 20px;
}
.notes-workspace .title-row {
  padding-top: 20px !important;
}
.notes-workspace .window-controls {
  display: none !important;
}
.notes-workspace .sidebar {
  top: 20px !important;
}
#shop-front .header-wrap {
  padding-top: 16px !important;
}
#shop-front .promo-ribbon {
  display: none !important;
}
#shop-front .cart-drawer {
  top: 20px !important;
}
#news-home .masthead {
  padding-top: 20px !important;
}
#news-home .breaking-bar {
  top: 20px !important;
}
#news-home .edition-menu {
  height: 30px;
}
#news-home .top-strip {
  padding-top: 0 !important;
}
#quarn-top-dom {
  position: fixed;
  background: transparent;
  top: 0;
  width: 100%;
  height: 20px;
  cursor: grab;
  -webkit-app-region: drag;
  user-select: none;
  -webkit-user-select: none;
  z-index: 99999;
}
#quarn-top-dom:active {
  cursor: grabbing;
  cursor: -webkit-grabbing;
}
@media (max-width:767px) {
  #forum-app .forum-header {
    padding-top: 26px;
  }
  #news-home .masthead {
    padding-top: 24px !important;
  }
}
`;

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
