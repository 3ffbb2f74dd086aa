/*
 * Builds the not-logged-in error in the application's domain and code, with default name and
 * message entries.
 */
#include "core/net/InvalidLoginState.h"

namespace qn {

Error invalidLoginStateErrorWithUserInfo(const QVariantMap &userInfo)
{
    QVariantMap info{{QStringLiteral("name"), QStringLiteral("non-login status")},
                     {QStringLiteral("message"), QStringLiteral("Please make sure you have logined.")}};
    // Inserting after the defaults lets a caller's "name" or "message" replace them.
    for (auto it = userInfo.cbegin(); it != userInfo.cend(); ++it)
        info.insert(it.key(), it.value());
    return Error(QString::fromLatin1(kQNErrorDomain), kQNInvalidLoginStateErrorCode, info);
}

} // namespace qn
