#pragma once

#include "platform/foundation/Error.h"

#include <QVariantMap>

inline constexpr char kQNErrorDomain[] = "com.marlo.finance.tamrin";
inline constexpr int kQNInvalidLoginStateErrorCode = 747474;

namespace qn {
// The "not logged in" error: name "non-login status", message "Please make sure you
// have logined.", with the caller's entries merged over them.
Error invalidLoginStateErrorWithUserInfo(const QVariantMap &userInfo = {});
} // namespace qn
