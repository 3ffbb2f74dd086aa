#pragma once

#include "platform/foundation/DateFormatter.h"

// Process-wide shared objects of the foundation layer.
class QNSharedInstanceManager {
public:
    // The one date formatter of the process: made on first use with the format
    // "HH:mm", the C locale and local time, never replaced or destroyed. Every
    // caller sets the format it needs right before each use (the formatter keeps
    // whatever was set last). Main thread only; only its creation is guarded.
    static DateFormatter &sharedDateFormatter();

    QNSharedInstanceManager() = delete;
};
