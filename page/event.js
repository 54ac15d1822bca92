// The event script: makes every page of the web application at home in a desktop window.
// It hands the downloads that the web view would otherwise keep to itself to the native
// commands, adds the strip by which a window without a title bar is dragged, gives the
// page keyboard shortcuts and a zoom level kept per site, and sends pop-up windows into
// this window or to the default browser.
//
// Its names for pages (isDownloadLink, shortcuts, setZoom ...) become ordinary properties
// of window, which a page may shadow with a let or const of its own without a clash; the
// script keeps calling its own functions, whatever the page does with those names.
(() => {
  "use strict";

  // Pages on these hosts keep their clicked links to the web view. The native download
  // fetches without the page's cookies, so a site whose files need the signed-in session
  // must download them through the web view.
  const DOWNLOAD_EXEMPT_HOSTS = ["www.example.org"];

  const DOWNLOAD_EXTENSIONS = [
    "3gp",  "7z",  "ai",   "apk",  "avi",  "bmp",  "csv", "dmg",  "doc",  "docx", "fla", "flv",
    "gif",  "gz",  "gzip", "ico",  "iso",  "indd", "jar", "jpeg", "jpg",  "m3u8", "mov", "mp3",
    "mp4",  "mpa", "mpg",  "mpeg", "msi",  "odt",  "ogg", "ogv",  "pdf",  "png",  "ppt", "pptx",
    "psd",  "rar", "raw",  "svg",  "swf",  "tar",  "tif", "tiff", "ts",   "txt",  "wav", "webm",
    "webp", "wma", "wmv",  "xls",  "xlsx", "xml",  "zip", "json", "yaml", "7zip", "mkv",
  ];
  const DOWNLOAD_ADDRESS = new RegExp("\\.(" + DOWNLOAD_EXTENSIONS.join("|") + ")$", "i");

  // What the default browser takes; the shell refuses anything else.
  const OUTSIDE_ADDRESS = /^(https?:|mailto:|tel:)/;

  const ZOOM_KEY = "htmlZoom";
  const DRAG_STRIP_ID = "quarn-top-dom";

  // The web view follows a click that this script saves itself, and may start a download
  // of the same address. Before the shell saves a download of an object or data address
  // it asks this registry (under the key below, in the page's own script world), which
  // answers once the script's own save has ended: true when the native side saved the
  // file, and the shell then drops its download. A click can be claimed once, within a
  // minute: the web view's download starts within moments of the click.
  const SAVED_CLICKS_KEY = Symbol.for("quarn.savedClicks");
  const SAVED_CLICK_LIFETIME_MS = 60 * 1000;

  function isDownloadLink(url) {
    return DOWNLOAD_ADDRESS.test(url);
  }

  function externalDownLoadLink() {
    return DOWNLOAD_EXEMPT_HOSTS.includes(location.hostname);
  }

  // The last segment of the address's path, percent escapes kept.
  function getFilenameFromUrl(url) {
    const path = new URL(url).pathname;
    return path.slice(path.lastIndexOf("/") + 1);
  }

  function setZoom(zoom) {
    document.documentElement.style.zoom = zoom;
    localStorage.setItem(ZOOM_KEY, zoom);
  }

  // A stored text that does not start with a number gives NaN, and so "NaN%", until
  // the zoom is reset.
  function storedZoomPercent() {
    return parseInt(localStorage.getItem(ZOOM_KEY) || "100%", 10);
  }

  function zoomIn() {
    setZoom(Math.min(storedZoomPercent() + 10, 200) + "%");
  }

  function zoomOut() {
    setZoom(Math.max(storedZoomPercent() - 10, 30) + "%");
  }

  function setDefaultZoom() {
    const zoom = localStorage.getItem(ZOOM_KEY);
    if (zoom) {
      setZoom(zoom);
    }
  }

  const shortcuts = Object.freeze({
    "[": () => history.back(),
    "]": () => history.forward(),
    "-": zoomOut,
    "=": zoomIn,
    "+": zoomIn,
    "0": () => setZoom("100%"),
    "r": () => location.reload(),
    "ArrowUp": () => scrollTo(0, 0),
    "ArrowDown": () => scrollTo(0, document.body.scrollHeight),
  });

  function handleShortcut(event) {
    if (Object.prototype.hasOwnProperty.call(shortcuts, event.key)) {
      event.preventDefault();
      shortcuts[event.key]();
    }
  }

  // The bytes of a data address: base64 when its media type says so, otherwise the
  // text with its percent escapes decoded. Throws when base64 content is not valid.
  function dataUrlBytes(url) {
    const comma = url.indexOf(",");
    if (comma < 0) {
      throw new TypeError("A data address without a comma: " + url.slice(0, 64));
    }
    const body = url.slice(comma + 1);
    if (/;\s*base64\s*$/i.test(url.slice(0, comma))) {
      return Array.from(atob(decodeURIComponent(body)), (character) => character.charCodeAt(0));
    }
    const encoded = new TextEncoder().encode(body);
    const bytes = [];
    for (let i = 0; i < encoded.length; i++) {
      const escape = encoded[i] === 0x25 ? String.fromCharCode(encoded[i + 1], encoded[i + 2]) : "";
      if (/^[0-9a-f]{2}$/i.test(escape)) {
        bytes.push(parseInt(escape, 16));
        i += 2;
      } else {
        bytes.push(encoded[i]);
      }
    }
    return bytes;
  }

  document.addEventListener("DOMContentLoaded", () => {
    const bridge = window.pageBridge;
    const appWindow = bridge.window;
    const invoke = bridge.invoke;
    const openInBrowser = bridge.open;

    const savedClicks = new Map();  // address -> its clicks not yet claimed, oldest first

    function forgetExpiredClicks(now) {
      for (const [address, clicks] of savedClicks) {
        while (clicks.length > 0 && clicks[0].expiry <= now) {
          clicks.shift();
        }
        if (clicks.length === 0) {
          savedClicks.delete(address);
        }
      }
    }

    // A click whose bytes the script saves: `saved` becomes a promise of whether the native
    // side saved them.
    function noteSavedClick(address) {
      const now = performance.now();
      forgetExpiredClicks(now);
      const click = {expiry: now + SAVED_CLICK_LIFETIME_MS, saved: Promise.resolve(false)};
      const clicks = savedClicks.get(address) || [];
      clicks.push(click);
      savedClicks.set(address, clicks);
      return click;
    }

    function claimSavedClick(address) {
      forgetExpiredClicks(performance.now());
      const clicks = savedClicks.get(address);
      if (!clicks) {
        return false;
      }
      const click = clicks.shift();
      if (clicks.length === 0) {
        savedClicks.delete(address);
      }
      return click.saved;
    }

    Object.defineProperty(window, SAVED_CLICKS_KEY, {value: Object.freeze({claim: claimSavedClick})});

    let blobToUrlCaches = null;

    function collectUrlToBlobs() {
      const createObjectURL = URL.createObjectURL;
      const revokeObjectURL = URL.revokeObjectURL;
      const caches = new Map();
      blobToUrlCaches = caches;
      window.blobToUrlCaches = caches;
      URL.createObjectURL = function(object) {
        const url = createObjectURL.call(URL, object);
        caches.set(url, object);
        return url;
      };
      // A revoked address can't be followed any more, so its object need not be kept:
      // a page that makes many addresses (a chat's images) would otherwise hold every
      // object until it goes. A save that a click started has taken its object already.
      URL.revokeObjectURL = function(url) {
        revokeObjectURL.call(URL, url);
        caches.delete(String(url));
      };
    }

    // Resolves with whether the native side saved the bytes.
    function saveBinary(filename, binary) {
      return invoke("download_file_by_binary", {params: {filename, binary}}).then(() => true, () => false);
    }

    // The Blob goes to the bridge as it is, unread: its bytes travel to the file without
    // passing through this script. It is looked up now, during the click: the page may
    // revoke the address right after.
    function downloadFromBlobUrl(url, filename) {
      return saveBinary(filename, blobToUrlCaches.get(url));
    }

    function downloadFromDataUrl(url, filename) {
      return saveBinary(filename, dataUrlBytes(url));
    }

    function saveCreatedAnchor(anchor) {
      const url = anchor.href;
      const filename = () => anchor.download || getFilenameFromUrl(url);
      if (blobToUrlCaches.get(url) instanceof Blob) {
        noteSavedClick(url).saved = downloadFromBlobUrl(url, filename());
      } else if (url.startsWith("data:")) {
        const saved = downloadFromDataUrl(url, filename());
        noteSavedClick(url).saved = saved;
      }
    }

    // Pages make an anchor, point it at in-page data and click it to offer that data as
    // a file. The click is not cancelled: whatever the web view does with it still happens.
    function detectDownloadByCreateAnchor() {
      const createElement = document.createElement;
      document.createElement = function(tagName, ...rest) {
        const element = createElement.call(document, tagName, ...rest);
        if (tagName === "a") {
          element.addEventListener("click", () => saveCreatedAnchor(element), true);
        }
        return element;
      };
    }

    function isSpecialDownload(url) {
      return url.startsWith("blob") || url.startsWith("data");
    }

    function isDownloadRequired(url, anchor, event) {
      return anchor.download !== "" || event.metaKey || event.ctrlKey || isDownloadLink(url);
    }

    function handleDownloadLink(event, url, filename) {
      event.preventDefault();
      invoke("download_file", {params: {url, filename}});
    }

    function detectAnchorElementClick(event) {
      let anchor = event.target;
      while (anchor && !(anchor instanceof HTMLAnchorElement)) {
        anchor = anchor.parentElement;
      }
      if (!anchor || !anchor.href) {
        return;
      }
      // Without a target of its own a link stays in this window, even where the page's
      // base element names _blank.
      if (!anchor.target) {
        anchor.target = "_self";
      }
      const url = new URL(anchor.href).href;
      const filename = anchor.download || getFilenameFromUrl(url);
      if (isDownloadRequired(url, anchor, event) && !externalDownLoadLink() && !isSpecialDownload(url)) {
        handleDownloadLink(event, url, filename);
        // A _blank link also opens in the default browser. The web view asks for a new
        // window only when it follows a click, so for a cancelled one the script asks.
        if (anchor.target.toLowerCase() === "_blank" && OUTSIDE_ADDRESS.test(url)) {
          openInBrowser(url);
        }
      }
    }

    const strip = document.getElementById(DRAG_STRIP_ID) ||
        document.body.appendChild(Object.assign(document.createElement("div"), {id: DRAG_STRIP_ID}));
    strip.addEventListener("touchstart", () => appWindow.startDragging());
    strip.addEventListener("mousedown", (event) => {
      event.preventDefault();
      // The second press of a double click belongs to the full-screen toggle.
      if (event.buttons === 1 && event.detail !== 2) {
        appWindow.startDragging();
      }
    });
    strip.addEventListener("dblclick", () => {
      appWindow.isFullscreen().then((fullscreen) => appWindow.setFullscreen(!fullscreen));
    });

    const config = window.quarnConfig;
    if (!(config && config.disabled_web_shortcuts === true)) {
      document.addEventListener("keyup", (event) => {
        const agent = navigator.userAgent.toLowerCase();
        if ((agent.includes("windows") || agent.includes("linux")) && event.ctrlKey) {
          handleShortcut(event);
        }
        if ((agent.includes("macintosh") || agent.includes("mac os x")) && event.metaKey) {
          handleShortcut(event);
        }
      });
    }

    document.addEventListener("click", detectAnchorElementClick, true);
    collectUrlToBlobs();
    detectDownloadByCreateAnchor();

    const pageOpen = window.open;
    window.open = function(url, name, features) {
      if (name === "AppleAuthentication") {
        // A sign-in pop-up: the web view alone decides what becomes of it.
      } else if (features && (features.includes("height=") || features.includes("width="))) {
        // A sized pop-up is part of the application (a sign-in, a form): shown in place.
        location.href = url;
      } else {
        openInBrowser(new URL(url, location.origin + location.pathname).href);
      }
      return pageOpen.call(window, url, name, features);
    };

    try {
      setDefaultZoom();
    } catch (error) {
      console.error(error);
    }

    // A key that an input method takes (keyCode 229) never reaches the page's listeners
    // below the document, so the Enter that confirms a composition doesn't also send a form.
    document.addEventListener("keydown", (event) => {
      if (event.keyCode === 229) {
        event.stopPropagation();
      }
    }, true);
  });

  Object.assign(window, {
    isDownloadLink,
    externalDownLoadLink,
    getFilenameFromUrl,
    shortcuts,
    handleShortcut,
    setZoom,
    zoomIn,
    zoomOut,
    setDefaultZoom,
  });
})();
//# sourceURL=page/event.js
