/*
 * Decides once per start whether this run counts as a fresh installation, from the version stored
 * in user defaults, and keeps the answer in a process-wide flag.
 */
#include "core/services/FreshInstallation.h"

#include "core/foundation/QNValidator.h"
#include "core/services/QNServicesConstants.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/UserDefaults.h"

namespace qn {

namespace {
bool g_freshInstallation = false;
} // namespace

bool isFreshInstallation()
{
    return g_freshInstallation;
}

void setFreshInstallation(bool freshInstallation)
{
    g_freshInstallation = freshInstallation;
}

void checkAppIfFreshInstallation()
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    const QString currentVersion = Device::applicationVersion();
    const QString storedVersion = defaults.stringForKey(QString::fromLatin1(kAppVersionKey));
    // Nothing stored means a first run: store the current version, write the defaults through, and
    // count as fresh.
    if (QNValidator::isEmptyString(storedVersion)) {
        defaults.setObject(currentVersion, QString::fromLatin1(kAppVersionKey));
        defaults.synchronize();
        setFreshInstallation(true);
        return;
    }
    // Stored "1.0" with current "1.0" gives true; current "1.1" gives false.
    setFreshInstallation(storedVersion == currentVersion);
}

} // namespace qn
