#pragma once

// The main() of a test that shows web pages (Qt WebEngine). Such tests carry the line
// "// velko-test: xvfb" and run under xvfb-run.
//
// The process is prepared as the application's main() prepares it. For the test process
// only: the engine's sandbox cannot start as root in a container, so it is switched off
// here, never in the application.

#include "platform/web/WebView.h"

#include <QApplication>
#include <QtTest>

#if defined(__SANITIZE_ADDRESS__)
#define VELKO_WEBENGINE_TEST_PINS_GL_DRIVERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELKO_WEBENGINE_TEST_PINS_GL_DRIVERS
#endif
#endif

#ifdef VELKO_WEBENGINE_TEST_PINS_GL_DRIVERS
#include <dlfcn.h>
#include <link.h>
#include <string>
#include <vector>

namespace VelkoWebEngineTest {
// Sanitized builds only. Web pages are drawn without GL, but where the environment
// brings the display's GL integration back (QT_XCB_GL_INTEGRATION), Mesa's software
// driver (dri/swrast_dri.so) is loaded under xvfb, and closing the display unloads it
// again before the process ends. LeakSanitizer, which checks at the very end, then no longer sees the driver's
// globals nor knows its code, so what the driver still holds shows as nameless leaks.
// Keeping every loaded DRI driver loaded until the end (as the driver would be in a
// process that never closes its display) lets those globals count again and lets a
// real leak of the driver be named.
inline void pinLoadedGLDrivers()
{
    std::vector<std::string> drivers;
    dl_iterate_phdr(
        [](dl_phdr_info *info, size_t, void *data) -> int {
            const std::string name = info->dlpi_name ? info->dlpi_name : "";
            if (name.find("/dri/") != std::string::npos)
                static_cast<std::vector<std::string> *>(data)->push_back(name);
            return 0;
        },
        &drivers);
    for (const std::string &driver : drivers)
        dlopen(driver.c_str(), RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE); // never closed
}
} // namespace VelkoWebEngineTest
#define VELKO_WEBENGINE_TEST_PIN_GL_DRIVERS() VelkoWebEngineTest::pinLoadedGLDrivers()
#else
#define VELKO_WEBENGINE_TEST_PIN_GL_DRIVERS()
#endif

#define VELKO_WEBENGINE_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                                \
    {                                                                                                               \
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                                                \
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-dev-shm-usage");                             \
        WebView::prepareProcess();                                                                                  \
        QApplication app(argc, argv);                                                                               \
        TestObject tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                  \
        const int result = QTest::qExec(&tc, argc, argv);                                                           \
        VELKO_WEBENGINE_TEST_PIN_GL_DRIVERS();                                                                      \
        return result;                                                                                              \
    }
