#include "core/foundation/QNSharedInstanceManager.h"

DateFormatter &QNSharedInstanceManager::sharedDateFormatter() {
    // Never destroyed: callers may still format while the process shuts down.
    static DateFormatter *const formatter = new DateFormatter(QStringLiteral("HH:mm"));
    return *formatter;
}
