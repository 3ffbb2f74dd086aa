#pragma once

#include <QTemporaryDir>
#include <memory>

// Gives a test its own empty data folder ($VELKO_HOME) for as long as it lives,
// and drops the process-wide stores that read it.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir->path(); }
    // Empties the folder and drops the cached stores (a "fresh install").
    void reset();
    // As the application's next start finds the folder: the stores are dropped and
    // every file is read again from disk. Qt keeps what a process wrote to an INI
    // file in memory with its types, where a new process reads text; so the files
    // move to a new folder (path() changes), which nothing in this process has read.
    void restart();

private:
    std::unique_ptr<QTemporaryDir> m_dir;
};
