#include "library/WebEngineSupport.h"

namespace {
// The web engine is set up before the test's application object exists, as
// the application's entry point does.
const bool webEngineReady = [] {
    WebEngineSupport::initialize();
    return true;
}();
} // namespace
