/*
 * Answers device and application facts for a fixed simulated phone. Model, system and scale are
 * constants, while the screen size lives in file-local globals that setScreenSize writes and the
 * size getters read back.
 */
#include "platform/foundation/Device.h"

#include <QCoreApplication>
#include <QLocale>
#include <QStringList>

namespace Device {

namespace {
double g_width = 375;
double g_height = 667;
QString g_version;
} // namespace

QString model() { return QStringLiteral("iPhone"); }
QString systemName() { return QStringLiteral("iOS"); }
QString systemVersion() { return QStringLiteral("16.0"); }
double screenScale() { return 2.0; }
double screenWidth() { return g_width; }
double screenHeight() { return g_height; }

// Matches the height exactly and ignores the width, so any other height, including a fractional
// one, gives 0.
int screenSizeClass()
{
    if (g_height == 480)
        return 1;
    if (g_height == 568)
        return 2;
    if (g_height == 667)
        return 3;
    if (g_height == 736)
        return 4;
    return 0;
}

void setScreenSize(double width, double height)
{
    // Each dimension falls back on its own when zero or negative: setScreenSize(0, 812) gives 375
    // × 812.
    g_width = width > 0 ? width : 375;
    g_height = height > 0 ? height : 667;
}

QString applicationName()
{
    QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("velko") : name;
}

QString applicationVersion()
{
    // A version set through setApplicationVersion wins over Qt's; setting an empty string brings
    // back the fallback.
    if (!g_version.isEmpty())
        return g_version;
    const QString v = QCoreApplication::applicationVersion();
    return v.isEmpty() ? QStringLiteral(VELKO_VERSION) : v;
}

void setApplicationVersion(const QString &version) { g_version = version; }

QStringList preferredLanguages()
{
    QStringList langs;
    // uiLanguages may repeat a tag; repeats are dropped and the system's order is kept.
    for (const QString &l : QLocale::system().uiLanguages()) {
        if (!langs.contains(l))
            langs << l;
    }
    if (langs.isEmpty())
        langs << QStringLiteral("zh-Hans-CN");
    return langs.mid(0, 6);
}

} // namespace Device
