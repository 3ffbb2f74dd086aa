#pragma once

#include <QtGlobal>

#include <csignal>
#include <sys/types.h>
#include <utility>

// While it holds, the test's own Secret Service (tests/support/with-secret-service.sh)
// answers nothing: its daemon is stopped. What was asked meanwhile is answered once
// it is released (release(), or the end of the scope), as a hung service that comes
// back would.
class SecretServiceHold
{
public:
    SecretServiceHold()
        : m_pid(pid_t(qEnvironmentVariableIntValue("VELKO_TEST_SECRET_SERVICE_PID")))
        , m_holding(m_pid > 0 && ::kill(m_pid, SIGSTOP) == 0)
    {
    }
    ~SecretServiceHold() { release(); }
    SecretServiceHold(const SecretServiceHold &) = delete;
    SecretServiceHold &operator=(const SecretServiceHold &) = delete;

    bool isHolding() const { return m_holding; }
    void release()
    {
        if (std::exchange(m_holding, false))
            ::kill(m_pid, SIGCONT);
    }

private:
    pid_t m_pid;
    bool m_holding;
};
