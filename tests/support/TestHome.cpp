#include "support/TestHome.h"

#include "platform/foundation/UserDefaults.h"

#include <QDir>

TestHome::TestHome()
{
    qputenv("VELKO_HOME", m_dir.path().toLocal8Bit());
    UserDefaults::resetStandardUserDefaults();
}

TestHome::~TestHome()
{
    UserDefaults::resetStandardUserDefaults();
}

void TestHome::reset()
{
    UserDefaults::resetStandardUserDefaults();
    QDir dir(m_dir.path());
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFileInfo info(dir.filePath(entry));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}
