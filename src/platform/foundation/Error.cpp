/*
 * Builds an error's readable text and its chain of wrapped errors from userInfo entries, and walks
 * that chain for an unknown-outcome transport failure.
 */
#include "platform/foundation/Error.h"

QString Error::localizedDescription() const
{
    const QString text = userInfo.value(QString::fromLatin1(kLocalizedDescriptionKey)).toString();
    if (!text.isEmpty())
        return text;
    return QStringLiteral("The operation couldn't be completed. (%1 error %2.)").arg(domain).arg(code);
}

Error Error::underlyingError() const
{
    // A missing or non-Error entry converts to a default Error, whose empty domain ends the walk
    // in isOutcomeUnknown.
    return userInfo.value(QString::fromLatin1(kUnderlyingErrorKey)).value<Error>();
}

void Error::setUnderlyingError(const Error &e)
{
    if (e.isNull())
        userInfo.remove(QString::fromLatin1(kUnderlyingErrorKey));
    else
        userInfo.insert(QString::fromLatin1(kUnderlyingErrorKey), QVariant::fromValue(e));
}

bool isOutcomeUnknown(const Error &error)
{
    // A caller's own error may carry the transfer's as its underlying one.
    for (Error e = error; !e.isNull(); e = e.underlyingError()) {
        if (e.domain == QLatin1String(kURLErrorDomain) && e.code == URLErrorOutcomeUnknown)
            return true;
    }
    return false;
}
