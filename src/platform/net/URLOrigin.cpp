/*
 * Matches a page address against a trusted origin by http or https scheme, lowercased decoded host
 * and, only when the origin names one, port with scheme defaults.
 */
#include "platform/net/URLOrigin.h"

namespace platform {

QString originHost(const QUrl &url)
{
    return url.host(QUrl::FullyDecoded).toLower();
}

int originPort(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool isPageOfOrigin(const QUrl &pageURL, const QUrl &origin)
{
    const QString scheme = pageURL.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    const QString host = originHost(origin);
    if (host.isEmpty() || originHost(pageURL) != host)
        return false;
    return origin.port() < 0 || originPort(pageURL) == originPort(origin);
}

} // namespace platform
