// main() of every test program: runs the one registered class its first argument names.
// Compiled into each program, so that it makes the application object that program's
// Qt modules allow (as QTEST_MAIN does).
#include "support/TestMain.h"

#ifdef QT_WIDGETS_LIB
#include <QApplication>
#elif defined(QT_GUI_LIB)
#include <QGuiApplication>
#endif
#include <QCoreApplication>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define VELKO_TEST_PINS_GL_DRIVERS
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELKO_TEST_PINS_GL_DRIVERS
#endif
#endif

#ifdef VELKO_TEST_PINS_GL_DRIVERS
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

struct Entry
{
    std::string key; // the file's name without "tst_" and ".cpp"
    std::string className;
    VelkoTest::Application application;
    VelkoTest::RunFunction run;
    VelkoTest::PrepareFunction prepare;
};

std::vector<Entry> &entries()
{
    static std::vector<Entry> registered;
    return registered;
}

std::string keyOf(const char *sourceFile)
{
    std::string name = sourceFile;
    const size_t slash = name.find_last_of('/');
    if (slash != std::string::npos)
        name.erase(0, slash + 1);
    if (name.rfind("tst_", 0) == 0)
        name.erase(0, 4);
    const size_t dot = name.find('.');
    if (dot != std::string::npos)
        name.erase(dot);
    return name;
}

#ifdef VELKO_TEST_PINS_GL_DRIVERS
// Sanitized builds only. Web pages are drawn without GL, but where the environment
// brings the display's GL integration back (QT_XCB_GL_INTEGRATION), Mesa's software
// driver (dri/swrast_dri.so) is loaded under xvfb, and closing the display unloads it
// again before the process ends. LeakSanitizer, which checks at the very end, then no longer sees the driver's
// globals nor knows its code, so what the driver still holds shows as nameless leaks.
// Keeping every loaded DRI driver loaded until the end (as the driver would be in a
// process that never closes its display) lets those globals count again and lets a
// real leak of the driver be named.
void pinLoadedGLDrivers()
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
#endif

int runWithGuiApplication(const Entry &entry, int argc, char **argv)
{
#ifdef QT_WIDGETS_LIB
    QApplication app(argc, argv);
#elif defined(QT_GUI_LIB)
    QGuiApplication app(argc, argv);
#else
    QCoreApplication app(argc, argv);
#endif
#if defined(QT_WIDGETS_LIB) || defined(QT_GUI_LIB)
    app.setAttribute(Qt::AA_Use96Dpi, true);
#endif
    return entry.run(argc, argv);
}

int run(const Entry &entry, int argc, char **argv)
{
    if (entry.prepare)
        entry.prepare();
    switch (entry.application) {
    case VelkoTest::Application::Core: {
        QCoreApplication app(argc, argv);
        return entry.run(argc, argv);
    }
    case VelkoTest::Application::Widgets:
        return runWithGuiApplication(entry, argc, argv);
    case VelkoTest::Application::WebEngine: {
        const int result = runWithGuiApplication(entry, argc, argv);
#ifdef VELKO_TEST_PINS_GL_DRIVERS
        pinLoadedGLDrivers();
#endif
        return result;
    }
    }
    return 2;
}

} // namespace

bool VelkoTest::registerClass(const char *sourceFile, const char *className, Application application, RunFunction run,
                              PrepareFunction prepare)
{
    entries().push_back({keyOf(sourceFile), className, application, run, prepare});
    return true;
}

int main(int argc, char *argv[])
{
    const Entry *entry = nullptr;
    if (argc >= 2) {
        for (const Entry &candidate : entries()) {
            if (candidate.key == argv[1] || candidate.className == argv[1])
                entry = &candidate;
        }
    }
    if (!entry) {
        std::fprintf(stderr, "usage: %s <test class> [QtTest arguments]\ntest classes:\n", argv[0]);
        for (const Entry &candidate : entries())
            std::fprintf(stderr, "  %s (%s)\n", candidate.key.c_str(), candidate.className.c_str());
        return 2;
    }
    // The class's name goes; QtTest sees the program's name and its own arguments.
    std::vector<char *> arguments{argv[0]};
    for (int i = 2; i < argc; ++i)
        arguments.push_back(argv[i]);
    int count = int(arguments.size());
    arguments.push_back(nullptr);
    return run(*entry, count, arguments.data());
}
