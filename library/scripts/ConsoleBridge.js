// Copies the page's console.log, console.error and console.warn calls to
// the application (through the listener in the application's world).
(function () {
  "use strict";
  if (window !== window.top || !window.console) return;
  ["log", "error", "warn"].forEach(function (type) {
    var original = console[type];
    if (typeof original !== "function") return;
    console[type] = function () {
      original.apply(console, arguments);
      var args = Array.prototype.map.call(arguments, function (value) {
        try { return String(value); } catch (error) { return "[unprintable]"; }
      });
      document.dispatchEvent(new CustomEvent("murrowvane-console",
        { detail: JSON.stringify({ type: type, args: args }) }));
    };
  });
})();
