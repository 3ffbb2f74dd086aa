#pragma once

#include "platform/foundation/Keychain.h"
#include "platform/foundation/RepeatingTimer.h"
#include "platform/system/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

// The keychain's store chosen as the application's start chooses it (within
// `deadlineMs`), waited for with the event loop running, for tests and benchmarks
// that launch right after; whether the desktop's Secret Service is the store.
//
// With `deadlinePassesWhen`, the start's deadline is the test's to pass, on the
// manual clock: it passes once the condition holds (the service has got as far as
// the test needs, an unlock window up, say), whatever the machine's speed; with a
// condition that never holds, the service's answers alone decide.
inline bool startKeychain(int deadlineMs = Keychain::kStartDeadlineMs, SecretServiceKeychain::UnlockedLate late = {},
                          std::function<bool()> deadlinePassesWhen = {})
{
    auto used = std::make_shared<std::optional<bool>>();
    const bool manualClock = RepeatingTimer::isManualClock();
    if (deadlinePassesWhen)
        RepeatingTimer::setManualClock(true);
    SecretServiceKeychain::install(deadlineMs, [used](bool service) { *used = service; }, std::move(late));
    RepeatingTimer::setManualClock(manualClock);
    const QDeadlineTimer wait(deadlineMs + 10000);
    while (!used->has_value() && !wait.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        if (deadlinePassesWhen && deadlinePassesWhen()) {
            deadlinePassesWhen = {};
            RepeatingTimer::advanceManualClock(std::chrono::milliseconds(deadlineMs));
        }
    }
    return used->value_or(false);
}

// For startKeychain: a deadline that never passes, and one that passes at once (for
// a service held by the test, whose answers cannot come before it).
inline const std::function<bool()> kOnlyTheServiceDecides = [] { return false; };
inline const std::function<bool()> kDeadlinePassesAtOnce = [] { return true; };
