// Picks a real camera when the page asks for "any camera": virtual cameras
// and capture cards come last, built-in cameras first, and the choice is
// kept for later requests.
(function () {
  "use strict";
  var devices = navigator.mediaDevices;
  if (!devices || typeof devices.getUserMedia !== "function") return;

  var pageGetUserMedia = devices.getUserMedia.bind(devices);
  var rememberedCameraId = null;
  var permissionGranted = false;
  var notCameras = ["obs", "virtual", "dummy", "screen", "blackmagic", "decklink"];

  function deepCopy(constraints) {
    return JSON.parse(JSON.stringify(constraints || {}));
  }

  function withCamera(constraints, deviceId) {
    var copy = deepCopy(constraints);
    copy.video = { deviceId: { ideal: deviceId } };
    return copy;
  }

  function namesDevice(video) {
    return typeof video === "object" && video !== null && video.deviceId !== undefined;
  }

  function isBuiltIn(device) {
    return device.label.toLowerCase().indexOf("facetime") !== -1;
  }

  async function chooseCamera(constraints) {
    if (!permissionGranted) {
      // Device labels are empty until the page may use a camera.
      var probe = await pageGetUserMedia({ video: true, audio: false });
      probe.getTracks().forEach(function (track) { track.stop(); });
      permissionGranted = true;
    }
    try {
      var all = await devices.enumerateDevices();
      var video = all.filter(function (device) { return device.kind === "videoinput" && device.label; });
      console.log("📹 All video devices:", video.map(function (device) { return device.label; }).join(", "));
      var real = video.filter(function (device) {
        var label = device.label.toLowerCase();
        return !notCameras.some(function (word) { return label.indexOf(word) !== -1; });
      });
      real.sort(function (a, b) { return (isBuiltIn(b) ? 1 : 0) - (isBuiltIn(a) ? 1 : 0); });
      if (real.length > 0) {
        rememberedCameraId = real[0].deviceId;
        return await pageGetUserMedia(withCamera(constraints, rememberedCameraId));
      }
      if (video.length > 0)
        return await pageGetUserMedia(withCamera(constraints, video[0].deviceId));
      return await pageGetUserMedia(deepCopy(constraints));
    } catch (error) {
      return pageGetUserMedia(constraints);
    }
  }

  devices.getUserMedia = function (constraints) {
    if (!constraints || !constraints.video || namesDevice(constraints.video))
      return pageGetUserMedia(constraints);
    if (rememberedCameraId) {
      return pageGetUserMedia(withCamera(constraints, rememberedCameraId)).catch(function () {
        rememberedCameraId = null;
        return chooseCamera(constraints);
      });
    }
    return chooseCamera(constraints);
  };
})();
