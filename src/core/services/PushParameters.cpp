/*
 * Builds the push registration parameters from the bundle identifier, the app and system versions,
 * and the device token when one is given.
 */
#include "core/services/PushParameters.h"

#include "core/services/QNServicesConstants.h"
#include "platform/foundation/Device.h"

namespace qn {

QVariantMap parametersForPushRegistrationWithDeviceToken(const QString &deviceToken)
{
    QVariantMap parameters;
    parameters.insert(QStringLiteral("bundleId"), QString::fromLatin1(kVelkoBundleIdentifier));
    parameters.insert(QStringLiteral("gv"), Device::applicationVersion());
    parameters.insert(QStringLiteral("os"), QString(QStringLiteral("iOS_") + Device::systemVersion()));
    // An empty token leaves the key out rather than sending an empty value.
    if (!deviceToken.isEmpty())
        parameters.insert(QStringLiteral("token"), deviceToken);
    return parameters;
}

} // namespace qn
