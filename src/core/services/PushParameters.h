#pragma once

#include <QString>
#include <QVariantMap>

// The push registration's parameters (the phone code's NSMutableDictionary(PushParameters)).
namespace qn {

// "bundleId" (the bundle identifier), "gv" (the short version string), "os"
// ("iOS_" and the system version) and "token" (the device token). A null or empty
// token leaves "token" out.
QVariantMap parametersForPushRegistrationWithDeviceToken(const QString &deviceToken);

} // namespace qn
