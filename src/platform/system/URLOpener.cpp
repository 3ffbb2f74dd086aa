#include "platform/system/URLOpener.h"

#include "platform/system/ProgramLauncher.h"

#include <QStandardPaths>

namespace {
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> h;
    return h;
}

// The freedesktop opener knows the user's choice of browser and of handler per scheme;
// Debian's default browser serves a desktop without it.
QString desktopOpener()
{
    for (const QString &name : {QStringLiteral("xdg-open"), QStringLiteral("x-www-browser")}) {
        const QString path = QStandardPaths::findExecutable(name);
        if (!path.isEmpty())
            return path;
    }
    return {};
}
} // namespace

bool URLOpener::openURL(const QUrl &url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        // The scheme only: the rest of an address may name a user's file or carry a token.
        qWarning("URLOpener: not opening an address of scheme \"%s\"%s: only web pages (http, https) are opened",
                 qPrintable(url.scheme()), url.host().isEmpty() ? " without a host" : "");
        return false;
    }
    if (handler())
        return handler()(url);
    // The address goes to the opener as an argument: one without a scheme could read as an option.
    const QString opener = url.isRelative() ? QString() : desktopOpener();
    return !opener.isEmpty() && ProgramLauncher::startDetached(opener, {QString::fromLatin1(url.toEncoded())});
}

void URLOpener::setHandler(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
}
