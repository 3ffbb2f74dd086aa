#pragma once

// The main() of a test that shows web pages (Qt WebEngine). Such tests carry the line
// "// velko-test: xvfb" and run under xvfb-run.
//
// For the test process only: the engine's sandbox cannot start as root in a container
// and there is no GPU under xvfb, so both are switched off here, never in the
// application. The engine also needs shared OpenGL contexts before the application
// object exists.

#include <QApplication>
#include <QtTest>

#define VELKO_WEBENGINE_TEST_MAIN(TestObject)                                                                       \
    int main(int argc, char *argv[])                                                                                \
    {                                                                                                               \
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");                                                                \
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox --disable-gpu --disable-dev-shm-usage");               \
        QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);                                                 \
        QApplication app(argc, argv);                                                                               \
        TestObject tc;                                                                                              \
        QTEST_SET_MAIN_SOURCE_PATH                                                                                  \
        return QTest::qExec(&tc, argc, argv);                                                                       \
    }
