#include "core/net/WebNavigationPolicy.h"

#include "platform/net/URLOrigin.h"

#include <QStringDecoder>

#include <optional>

namespace qn {

namespace {

// Percent-decoding alone: a "+" stays a "+" (the links are not form posts).
std::optional<QString> decodedComponent(const QByteArray &encoded)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = decoder.decode(QByteArray::fromPercentEncoding(encoded));
    if (decoder.hasError())
        return std::nullopt;
    return text;
}

QByteArray encodedComponent(const QString &text)
{
    // Only the unreserved characters stay as they are.
    return text.toUtf8().toPercentEncoding();
}

} // namespace

bool isMainServerPage(const QUrl &pageURL, const QUrl &mainServer)
{
    return platform::isPageOfOrigin(pageURL, mainServer);
}

WebNavigationDecision decideWebNavigation(const QUrl &url, bool isMainFrame, const QUrl &pageURL,
                                          const QUrl &mainServer)
{
    WebNavigationDecision decision;
    if (url.scheme().compare(QLatin1String(kWebViewAppScheme), Qt::CaseInsensitive) != 0)
        return decision;
    decision.action = WebNavigationDecision::Refuse;
    // A frame may come from anywhere, even inside the server's page: only the page itself shares.
    if (!isMainFrame || !isMainServerPage(pageURL, mainServer))
        return decision;
    if (url.host().compare(QLatin1String(kWebViewAppShareHost), Qt::CaseInsensitive) != 0)
        return decision;
    decision.action = WebNavigationDecision::RefuseAndShare;
    decision.shareRequest = shareRequestFromURL(url);
    return decision;
}

QVariantMap shareRequestFromURL(const QUrl &url)
{
    QVariantMap request;
    const QByteArray query = url.query(QUrl::FullyEncoded).toLatin1();
    for (const QByteArray &pair : query.split('&')) {
        if (pair.isEmpty())
            continue;
        // At the first "=" only: a link written with a bare "=" in its value keeps the rest.
        const qsizetype equals = pair.indexOf('=');
        const QByteArray rawKey = equals < 0 ? pair : pair.left(equals);
        const QByteArray rawValue = equals < 0 ? QByteArray() : pair.mid(equals + 1);
        const std::optional<QString> key = decodedComponent(rawKey);
        const std::optional<QString> value = decodedComponent(rawValue);
        if (!key || !value || key->isEmpty())
            continue;
        request.insert(*key, *value);
    }
    return request;
}

QUrl shareLinkWithTitle(const QString &title, const QString &desc, const QString &shareUrl)
{
    QByteArray link = QByteArray(kWebViewAppScheme) + "://" + kWebViewAppShareHost + "?title=" + encodedComponent(title)
        + "&desc=" + encodedComponent(desc) + "&shareUrl=" + encodedComponent(shareUrl);
    return QUrl::fromEncoded(link, QUrl::StrictMode);
}

} // namespace qn
