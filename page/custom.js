// Scripts of this build's own go here; every document runs this file last.
//# sourceURL=page/custom.js
