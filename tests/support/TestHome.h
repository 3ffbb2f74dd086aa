#pragma once

#include <QTemporaryDir>

// Gives a test its own empty data folder ($VELKO_HOME) for as long as it lives,
// and drops the process-wide stores that read it.
class TestHome
{
public:
    TestHome();
    ~TestHome();
    QString path() const { return m_dir.path(); }
    // Empties the folder and drops the cached stores (a "fresh install").
    void reset();

private:
    QTemporaryDir m_dir;
};
