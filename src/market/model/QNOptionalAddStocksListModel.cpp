#include "market/model/QNOptionalAddStocksListModel.h"

#include "core/foundation/QNConfiguration.h"
#include "core/foundation/QNValidator.h"
#include "core/net/QNReplyEnvelope.h"
#include "market/model/StockListReplyReader.h"
#include "platform/net/RequestSerializer.h"
#include "platform/net/SessionManager.h"

#include <QAbstractNetworkCache>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkCacheMetaData>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>

namespace {

constexpr int kStallTimeoutMs = int(kDefaultTimeoutInterval * 1000);

Error transportError(const QNetworkReply *reply)
{
    int code = URLErrorUnknown;
    switch (reply->error()) {
    case QNetworkReply::ConnectionRefusedError:
        code = URLErrorCannotConnectToHost;
        break;
    case QNetworkReply::HostNotFoundError:
        code = URLErrorCannotFindHost;
        break;
    case QNetworkReply::TimeoutError:
    case QNetworkReply::OperationCanceledError: // the download's time-out aborts this way
        code = URLErrorTimedOut;
        break;
    case QNetworkReply::RemoteHostClosedError:
        code = URLErrorNetworkConnectionLost;
        break;
    default:
        break;
    }
    return Error(QString::fromLatin1(kURLErrorDomain), code,
                 {{QString::fromLatin1(kLocalizedDescriptionKey), reply->errorString()}});
}

QAbstractNetworkCache *sharedURLCache()
{
    return SessionManager::sharedNetworkAccessManager().cache();
}

// The stored body and whether it is still fresh; nothing when none is stored.
std::optional<QByteArray> storedBody(const QUrl &url, bool *fresh)
{
    QAbstractNetworkCache *cache = sharedURLCache();
    if (!cache)
        return std::nullopt;
    const QNetworkCacheMetaData meta = cache->metaData(url);
    if (!meta.isValid())
        return std::nullopt;
    std::unique_ptr<QIODevice> device(cache->data(url));
    if (!device)
        return std::nullopt;
    const QDateTime expires = meta.expirationDate();
    *fresh = expires.isValid() && expires > QDateTime::currentDateTimeUtc();
    return device->readAll();
}

void storeBody(const QUrl &url, const QByteArray &body)
{
    QAbstractNetworkCache *cache = sharedURLCache();
    if (!cache)
        return;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    QNetworkCacheMetaData meta;
    meta.setUrl(url);
    meta.setSaveToDisk(true);
    meta.setLastModified(now);
    meta.setExpirationDate(now.addSecs(QNOptionalAddStocksListModel::kCacheLifetimeSeconds));
    meta.setRawHeaders({{QByteArray("Content-Type"), QByteArray("application/json; charset=utf-8")}});
    meta.setAttributes({{QNetworkRequest::HttpStatusCodeAttribute, 200}});
    QIODevice *device = cache->prepare(meta);
    if (!device)
        return;
    device->write(body);
    cache->insert(device);
}

} // namespace

QNOptionalAddStocksListModel::QNOptionalAddStocksListModel(QObject *parent)
    : QObject(parent)
{
}

QNOptionalAddStocksListModel::~QNOptionalAddStocksListModel() = default;

QUrl QNOptionalAddStocksListModel::stockListURL()
{
    return QUrl(QNConfiguration::sharedConfiguration().key(QStringLiteral("stockListUrl")));
}

QNOptionalAddStocksItemList QNOptionalAddStocksListModel::optionalStocksItemsFromResponse(const QJsonValue &data)
{
    const QJsonArray entries = QNValidator::validArray(data);
    QNOptionalAddStocksItemList items;
    items.reserve(entries.size());
    for (const QJsonValue &entry : entries)
        items << QNOptionalAddStocksItem::optionalAddStocksItemWithDictionary(entry.toObject().value(QLatin1String("data")));
    return items;
}

std::optional<QNOptionalAddStocksItemList> QNOptionalAddStocksListModel::itemsFromReplyBody(const QByteArray &body,
                                                                                          bool *isList)
{
    // The usual reply is read straight from its bytes; any other goes through the document.
    if (std::optional<QNOptionalAddStocksItemList> items = StockListReplyReader::read(body)) {
        if (isList)
            *isList = true;
        return items;
    }
    return itemsFromReplyDocument(body, isList);
}

std::optional<QNOptionalAddStocksItemList> QNOptionalAddStocksListModel::itemsFromReplyDocument(const QByteArray &body,
                                                                                              bool *isList)
{
    if (isList)
        *isList = false;
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
    if (!envelope.isSuccess())
        return std::nullopt;
    if (isList)
        *isList = envelope.data.isArray();
    return optionalStocksItemsFromResponse(envelope.data);
}

bool QNOptionalAddStocksListModel::applyBody(const QByteArray &body, bool *isList)
{
    std::optional<QNOptionalAddStocksItemList> items = itemsFromReplyBody(body, isList);
    if (!items)
        return false;
    m_optionalAddListItem = std::move(*items);
    m_hasLoaded = true;
    Q_EMIT optionalAddListItemChanged();
    return true;
}

void QNOptionalAddStocksListModel::loadOptionalAddStocksOnSuccess(Success success, Failure failure)
{
    const QUrl url = stockListURL();
    bool fresh = false;
    std::optional<QByteArray> stored = url.isValid() ? storedBody(url, &fresh) : std::nullopt;
    if (stored && fresh) {
        bool isList = false;
        std::optional<QNOptionalAddStocksItemList> items = itemsFromReplyBody(*stored, &isList);
        if (items && isList) {
            m_optionalAddListItem = std::move(*items);
            m_hasLoaded = true;
            if (success)
                success(*this);
            return;
        }
        // Not a list after all (written by something else, or before lists were
        // checked): forget it and ask.
        sharedURLCache()->remove(url);
        stored.reset();
    }

    QNetworkRequest request(url);
    // The cache is handled here: only a delivered list may be stored.
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);
    request.setAttribute(QNetworkRequest::Http2AllowedAttribute, false);
    // A link that stalls is given up after a minute, as the shared clients give up
    // theirs. The list is the largest answer the application asks for, so a slow link
    // gets longer than they give in all; but a server that sends a few bytes a second
    // would otherwise hold the search's list for as long as it likes.
    request.setTransferTimeout(kStallTimeoutMs);
    QNetworkReply *reply = SessionManager::sharedNetworkAccessManager().get(request);
    QTimer::singleShot(m_timeout, reply, [reply] { reply->abort(); });
    connect(reply, &QNetworkReply::finished, reply, &QObject::deleteLater);
    connect(reply, &QNetworkReply::finished, this,
            [this, reply, url, stored, success, failure] { finishRequest(reply, url, stored, success, failure); });
}

void QNOptionalAddStocksListModel::finishRequest(QNetworkReply *reply, const QUrl &url,
                                                 const std::optional<QByteArray> &stored,
                                                 const Success &success, const Failure &failure)
{
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Errors below the proxy ones are the link's (refused, closed, timed out): with a
    // status too, the answer broke off half-way, and what came of it is no reply.
    const bool linkFailed = reply->error() != QNetworkReply::NoError
                            && reply->error() < QNetworkReply::ProxyConnectionRefusedError;
    if (!status.isValid() || linkFailed) {
        // No answer at all: an older list is still better than none.
        if (stored && applyBody(*stored)) {
            if (success)
                success(*this);
            return;
        }
        if (failure)
            failure(*this, transportError(reply));
        return;
    }
    const QByteArray body = reply->readAll();
    const int code = status.toInt();
    bool isList = false;
    if (code >= 200 && code < 300 && applyBody(body, &isList)) {
        // A reply without an array shows as an empty list this time; kept, it would
        // leave the search empty for a day.
        if (isList)
            storeBody(url, body);
    } else if (stored) {
        applyBody(*stored);
    }
    if (success)
        success(*this);
}
