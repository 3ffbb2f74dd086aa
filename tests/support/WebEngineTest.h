#pragma once

// Tests that show web pages (Qt WebEngine) register with this macro and carry the line
// "// velko-test: xvfb" so that they run under xvfb-run.
//
// The process is prepared as the application's main() prepares it, before the
// application object exists. For the test process only: the engine's sandbox cannot
// start as root in a container, so it is switched off here, never in the application.
#include "platform/web/WebView.h"
#include "support/TestMain.h"

namespace VelkoWebEngineTest {
inline void prepareProcess()
{
    qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-dev-shm-usage");
    WebView::prepareProcess();
}
} // namespace VelkoWebEngineTest

#define VELKO_WEBENGINE_TEST_MAIN(TestObject)                                                                        \
    VELKO_TEST_REGISTER(TestObject, VelkoTest::Application::WebEngine, &VelkoWebEngineTest::prepareProcess)
