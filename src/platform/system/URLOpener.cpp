#include "platform/system/URLOpener.h"

#include "platform/system/ProgramLauncher.h"
#include "platform/ui/PointerShield.h"

#include <QElapsedTimer>
#include <QStandardPaths>

namespace {
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> h;
    return h;
}

struct Opened {
    QUrl url;
    QElapsedTimer since;
};

Opened &lastOpened()
{
    static Opened opened;
    return opened;
}

// The opener answers at once and the page comes up in another window: nothing here
// changes under the pointer, and the second click of a double click on what opens a
// page asks for it again (a second browser tab, a second store page).
bool openedWithinTheInterval(const QUrl &url)
{
    const Opened &last = lastOpened();
    return last.since.isValid() && last.url == url && last.since.elapsed() < PointerShield::holdMilliseconds();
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
    if (openedWithinTheInterval(url))
        return true;
    bool opened = false;
    if (handler()) {
        opened = handler()(url);
    } else {
        // The address goes to the opener as an argument: one without a scheme could read as an option.
        const QString opener = url.isRelative() ? QString() : desktopOpener();
        opened = !opener.isEmpty() && ProgramLauncher::startDetached(opener, {QString::fromLatin1(url.toEncoded())});
    }
    if (opened) {
        lastOpened().url = url;
        lastOpened().since.start();
    }
    return opened;
}

void URLOpener::setHandler(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
    lastOpened() = Opened{};
}
