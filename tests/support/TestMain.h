#pragma once

// The test classes of one folder of tests/ are built into one program; each class
// registers itself with the macro below instead of bringing a main() of its own.
// The program runs the one class named by its first argument (the file's name
// without "tst_", or the class's name) in a process of its own, with the
// application object the class asked for; the remaining arguments go to QtTest
// ("tests_market qnstampinfoview -v2 layout"). CTest registers one entry per class.
//
//   VELKO_TEST_MAIN(tst_X)           widgets (QApplication), like QTEST_MAIN
//   VELKO_TEST_GUILESS_MAIN(tst_X)   no GUI (QCoreApplication), like QTEST_GUILESS_MAIN
//   VELKO_WEBENGINE_TEST_MAIN(tst_X) web pages (WebEngineTest.h)

#include <QtTest>

namespace VelkoTest {

enum class Application { Core, Widgets, WebEngine };

using RunFunction = int (*)(int argc, char **argv);
using PrepareFunction = void (*)();

// Called from static initialisers only; returns a value to initialise them with.
// `prepare`, where given, runs before the application object is made.
bool registerClass(const char *sourceFile, const char *className, Application application, RunFunction run,
                   PrepareFunction prepare = nullptr);

template<typename TestObject>
int run(int argc, char **argv)
{
    TestObject test;
    return QTest::qExec(&test, argc, argv);
}

} // namespace VelkoTest

#define VELKO_TEST_REGISTER(TestObject, application, ...)                                                          \
    namespace {                                                                                                    \
    const bool velkoTestRegistered = VelkoTest::registerClass(__FILE__, #TestObject, application,                  \
                                                              &VelkoTest::run<TestObject> __VA_OPT__(, ) __VA_ARGS__); \
    }

#define VELKO_TEST_MAIN(TestObject) VELKO_TEST_REGISTER(TestObject, VelkoTest::Application::Widgets)
#define VELKO_TEST_GUILESS_MAIN(TestObject) VELKO_TEST_REGISTER(TestObject, VelkoTest::Application::Core)
