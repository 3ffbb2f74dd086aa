#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Everything written to the process's standard output and error (and Qt's messages,
// which go there) while it lives. What it took is passed on to the console when it
// ends (text() or its end of scope): QTest writes its own lines there too, and a
// check that fails inside the capture must still say so.
class ConsoleCapture
{
public:
    ConsoleCapture()
    {
        m_file.open();
        fflush(stdout);
        fflush(stderr);
        m_out = dup(STDOUT_FILENO);
        m_err = dup(STDERR_FILENO);
        dup2(m_file.handle(), STDOUT_FILENO);
        dup2(m_file.handle(), STDERR_FILENO);
    }
    ~ConsoleCapture() { restore(); }
    QByteArray text()
    {
        restore();
        return m_text;
    }

private:
    void restore()
    {
        if (m_out < 0)
            return;
        fflush(stdout);
        fflush(stderr);
        dup2(m_out, STDOUT_FILENO);
        dup2(m_err, STDERR_FILENO);
        close(m_out);
        close(m_err);
        m_out = m_err = -1;
        m_file.seek(0);
        m_text = m_file.readAll();
        fwrite(m_text.constData(), 1, size_t(m_text.size()), stdout);
        fflush(stdout);
    }
    QTemporaryFile m_file;
    QByteArray m_text;
    int m_out = -1;
    int m_err = -1;
};
