#pragma once

#include <QByteArray>
#include <QTemporaryFile>
#include <QTest>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <utility>

// Everything written to the process's standard output and error (and Qt's messages,
// which go there) while it lives. What it took is passed on to the console when it
// ends (text() or its end of scope): QTest writes its own lines there too, and a
// check that fails inside the capture must still say so.
//
// A capture that cannot start (no file to take the output, no descriptor left to keep
// the console's) fails the test where it was made: a check that nothing secret
// reached the console must not pass on an empty capture. The console is left as it
// was, and text() gives nothing.
class ConsoleCapture
{
public:
    ConsoleCapture(const char *file = __builtin_FILE(), int line = __builtin_LINE())
    {
        if (!m_file.open()) {
            fail("no file to capture into: " + m_file.errorString().toLocal8Bit(), file, line);
            return;
        }
        fflush(stdout);
        fflush(stderr);
        m_out = dup(STDOUT_FILENO);
        m_err = m_out < 0 ? -1 : dup(STDERR_FILENO);
        if (m_err < 0 || dup2(m_file.handle(), STDOUT_FILENO) < 0 || dup2(m_file.handle(), STDERR_FILENO) < 0) {
            const QByteArray reason = std::strerror(errno);
            restore();
            fail("the console's descriptors could not be taken over: " + reason, file, line);
            return;
        }
        m_capturing = true;
    }
    ~ConsoleCapture() { restore(); }
    ConsoleCapture(const ConsoleCapture &) = delete;
    ConsoleCapture &operator=(const ConsoleCapture &) = delete;

    // Whether the capture took the console (the test has failed otherwise).
    bool isCapturing() const { return m_capturing; }
    QByteArray text()
    {
        restore();
        return m_text;
    }

private:
    static void fail(const QByteArray &reason, const char *file, int line)
    {
        QTest::qFail(("ConsoleCapture could not capture the console, " + reason).constData(), file, line);
    }
    void restore()
    {
        if (m_out < 0 && m_err < 0)
            return;
        fflush(stdout);
        fflush(stderr);
        if (m_out >= 0) {
            dup2(m_out, STDOUT_FILENO);
            close(m_out);
        }
        if (m_err >= 0) {
            dup2(m_err, STDERR_FILENO);
            close(m_err);
        }
        m_out = m_err = -1;
        if (!std::exchange(m_capturing, false))
            return;
        m_file.seek(0);
        m_text = m_file.readAll();
        fwrite(m_text.constData(), 1, size_t(m_text.size()), stdout);
        fflush(stdout);
    }
    QTemporaryFile m_file;
    QByteArray m_text;
    int m_out = -1;
    int m_err = -1;
    bool m_capturing = false;
};
