#pragma once

#include "platform/foundation/Keychain.h"
#include "platform/system/SecretServiceKeychain.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <memory>
#include <optional>

// The keychain's store chosen as the application's start chooses it (within
// `deadlineMs`), waited for with the event loop running, for tests and benchmarks
// that launch right after; whether the desktop's Secret Service is the store.
inline bool startKeychain(int deadlineMs = Keychain::kStartDeadlineMs, SecretServiceKeychain::UnlockedLate late = {})
{
    auto used = std::make_shared<std::optional<bool>>();
    SecretServiceKeychain::install(deadlineMs, [used](bool service) { *used = service; }, std::move(late));
    const QDeadlineTimer wait(deadlineMs + 10000);
    while (!used->has_value() && !wait.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    return used->value_or(false);
}
