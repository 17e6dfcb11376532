#include "library/WebEngineSupport.h"

#include <QByteArray>

namespace {
// The web engine is set up before the test's application object exists, as
// the application's entry point does; a fake camera stands in for a real one.
const bool webEngineReady = [] {
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    flags += " --use-fake-device-for-media-stream";
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", flags.trimmed());
    WebEngineSupport::initialize();
    return true;
}();
} // namespace
