#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QRegularExpression>
#include <QWidget>

namespace Screenshot {

namespace {
QString folder()
{
    const QString dir = qEnvironmentVariable("VELKO_SCREENSHOT_DIR");
    if (!dir.isEmpty())
        return dir;
    if (qEnvironmentVariableIsSet("VELKO_SCREENSHOTS"))
        return QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    return {};
}
} // namespace

bool isEnabled() { return !folder().isEmpty(); }

QString save(QWidget *widget, const QString &name)
{
    const QString dir = folder();
    if (dir.isEmpty() || !widget || name.isEmpty())
        return {};
    if (!QDir().mkpath(dir))
        return {};
    // Test-row names may hold spaces or slashes; file names should not.
    QString file = name;
    file.replace(QRegularExpression(QStringLiteral("[^\\w.-]+")), QStringLiteral("_"));
    const QString path = QDir(dir).filePath(file + QStringLiteral(".png"));
    return widget->grab().save(path, "PNG") ? path : QString();
}

} // namespace Screenshot
