#pragma once

#include <QString>

namespace Paths {
// The data folder: $VELKO_HOME, else the platform's app-data location. Created on demand.
QString dataDirectory();
// A file inside the data folder.
QString dataFile(const QString &name);
} // namespace Paths
