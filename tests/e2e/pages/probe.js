// Shared by the pages that test the page scripts, beside report.js.
"use strict";

// report() by a beacon, which a navigation that starts meanwhile does not cancel.
function beacon(name, value) {
  navigator.sendBeacon("/report", JSON.stringify({name: name, value: value === undefined ? null : value}));
}

// The first pointer move that reaches the page: from then on it takes the test's input.
window.addEventListener("mousemove", () => report("input-ready"), {once: true});

// The middle of an element in the window's client area, where a test clicks it. Under
// the page scripts' zoom of the root element the web view gives rectangles unzoomed.
function centerOf(element) {
  const box = element.getBoundingClientRect();
  const zoom = parseFloat(document.documentElement.style.zoom || "100%") / 100 || 1;
  return {x: Math.round((box.left + box.width / 2) * zoom), y: Math.round((box.top + box.height / 2) * zoom)};
}

// Reports every notice that the native side shows in this page, as "notice".
function reportNotices() {
  const show = window.quarnToast;
  window.quarnToast = (message) => {
    report("notice", message);
    show(message);
  };
}

// The state of the zoom: the stored level and the root element's style.
function zoomState() {
  return {stored: localStorage.getItem("htmlZoom"), zoom: document.documentElement.style.zoom};
}
