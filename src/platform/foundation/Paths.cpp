/*
 * Finds the data folder: $VELKO_HOME, else the platform app-data location, else ".velko" in the
 * home folder. It creates the folder on every call and returns its absolute path.
 */
#include "platform/foundation/Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace Paths {

QString dataDirectory()
{
    QString dir = qEnvironmentVariable("VELKO_HOME");
    if (dir.isEmpty())
        dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty())
        dir = QDir::homePath() + QStringLiteral("/.velko");
    QDir().mkpath(dir);
    return QDir(dir).absolutePath();
}

QString dataFile(const QString &name)
{
    return dataDirectory() + QLatin1Char('/') + name;
}

} // namespace Paths
