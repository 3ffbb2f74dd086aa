#pragma once

#include <QUrl>

namespace platform {

// Whether a page at `pageURL` is served by `origin`: http or https, the same host,
// and, when the origin names a port, that port (another port of the same host is
// another server). An origin without a port trusts the host whatever its port.
bool isPageOfOrigin(const QUrl &pageURL, const QUrl &origin);

// The host as origins are compared: decoded, in lower case.
QString originHost(const QUrl &url);
// The port, or the scheme's default (443 for https, 80 otherwise).
int originPort(const QUrl &url);

} // namespace platform
