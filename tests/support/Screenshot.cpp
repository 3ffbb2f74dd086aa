#include "support/Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QImage>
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

int pixelsLike(QWidget *part, const QColor &colour, int tolerance)
{
    if (!part)
        return 0;
    QWidget *window = part->window();
    const QImage painted = window->grab().toImage();
    const QRect area = QRect(part->mapTo(window, QPoint(0, 0)), part->size()).intersected(painted.rect());
    int count = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = painted.pixelColor(x, y);
            if (qAbs(c.red() - colour.red()) + qAbs(c.green() - colour.green()) + qAbs(c.blue() - colour.blue())
                <= tolerance)
                ++count;
        }
    }
    return count;
}

} // namespace Screenshot
