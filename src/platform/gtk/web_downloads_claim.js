// The body of a function of `address`, run in the page's own script world when the web
// view starts a download of an object or data address. It comes to true when the page
// scripts have saved a click on that address themselves (the result may be a promise,
// which settles once their save has ended); the claim uses that click up, so each saved
// click stands for one download at most.
const claims = window[Symbol.for("quarn.savedClicks")];
return claims === undefined ? false : claims.claim(address);
