// The creator page's events, passed to the application. Runs in the
// application's script world, after qwebchannel.js, in the top frame only:
// events count only when the creator page posted them to itself.
(function () {
  "use strict";
  if (window !== window.top) return;

  var bridge = null;
  var pending = [];

  function send(handler, body) {
    if (bridge) bridge[handler](body);
    else pending.push([handler, body]);
  }

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.creatorBridge;
    pending.splice(0).forEach(function (item) { bridge[item[0]](item[1]); });
  });

  window.addEventListener("message", function (event) {
    if (event.origin !== window.location.origin || typeof event.data !== "string") return;
    var message = null;
    try { message = JSON.parse(event.data); } catch (error) { message = null; }
    if (!message || typeof message !== "object" || message.source !== "readyplayerme") return;
    if (message.eventName === "v1.frame.ready") {
      window.postMessage(JSON.stringify({ target: "readyplayerme", type: "subscribe", eventName: "v1.**" }), "*");
    }
    send("macosListener", event.data);
  });

  // Console calls of the page arrive from the console bridge in the page's
  // world as JSON text.
  document.addEventListener("murrowvane-console", function (event) {
    var entry = null;
    try { entry = JSON.parse(event.detail); } catch (error) { entry = null; }
    if (entry && typeof entry === "object") send("consoleLog", entry);
  });
})();
