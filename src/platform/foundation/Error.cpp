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
    return userInfo.value(QString::fromLatin1(kUnderlyingErrorKey)).value<Error>();
}

void Error::setUnderlyingError(const Error &e)
{
    if (e.isNull())
        userInfo.remove(QString::fromLatin1(kUnderlyingErrorKey));
    else
        userInfo.insert(QString::fromLatin1(kUnderlyingErrorKey), QVariant::fromValue(e));
}
