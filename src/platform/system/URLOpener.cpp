#include "platform/system/URLOpener.h"

#include <QDesktopServices>

namespace {
std::function<bool(const QUrl &)> &handler()
{
    static std::function<bool(const QUrl &)> h;
    return h;
}
} // namespace

bool URLOpener::openURL(const QUrl &url)
{
    if (!url.isValid())
        return false;
    if (handler())
        return handler()(url);
    return QDesktopServices::openUrl(url);
}

void URLOpener::setHandler(std::function<bool(const QUrl &)> h)
{
    handler() = std::move(h);
}
