/*
 * Gives each test its own data folder through VELKO_HOME and drops the cached UserDefaults stores
 * whenever that folder is emptied or replaced, so the next store reads it afresh. reset() empties
 * the folder in place; restart() copies it into a new temporary folder and points VELKO_HOME
 * there.
 */
#include "support/TestHome.h"

#include "platform/foundation/UserDefaults.h"

#include <QDir>
#include <QFile>

TestHome::TestHome()
    : m_dir(std::make_unique<QTemporaryDir>())
{
    // The variable is set before the stores are dropped, so any store made afterwards reads this
    // folder.
    qputenv("VELKO_HOME", m_dir->path().toLocal8Bit());
    UserDefaults::resetStandardUserDefaults();
}

TestHome::~TestHome()
{
    UserDefaults::resetStandardUserDefaults();
}

void TestHome::reset()
{
    UserDefaults::resetStandardUserDefaults();
    QDir dir(m_dir->path());
    // Hidden entries are listed too, so dot-files a test left behind are removed as well.
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        QFileInfo info(dir.filePath(entry));
        if (info.isDir())
            QDir(info.filePath()).removeRecursively();
        else
            QFile::remove(info.filePath());
    }
}

namespace {
bool copyTree(const QString &from, const QString &to)
{
    QDir source(from);
    for (const QFileInfo &info : source.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QString target = QDir(to).filePath(info.fileName());
        if (info.isDir()) {
            // The copy stops at the first failure and returns false; files already copied stay in
            // the target.
            if (!QDir().mkpath(target) || !copyTree(info.filePath(), target))
                return false;
        } else if (!QFile::copy(info.filePath(), target)
                   || !QFile::setPermissions(target, QFile::permissions(info.filePath()))) {
            return false;
        }
    }
    return true;
}
} // namespace

void TestHome::restart()
{
    UserDefaults::resetStandardUserDefaults();
    auto next = std::make_unique<QTemporaryDir>();
    if (!copyTree(m_dir->path(), next->path()))
        qWarning("TestHome: the data folder could not be carried over to the restart");
    // Replacing the pointer destroys the old QTemporaryDir, which removes the old folder.
    m_dir = std::move(next);
    qputenv("VELKO_HOME", m_dir->path().toLocal8Bit());
    UserDefaults::resetStandardUserDefaults();
}
