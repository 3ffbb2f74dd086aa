#pragma once

#include "market/model/QNOptionalAddStocksItem.h"
#include "platform/foundation/Error.h"

#include <QByteArray>
#include <QJsonValue>
#include <QObject>
#include <QUrl>
#include <chrono>
#include <functional>
#include <optional>

class QNetworkReply;

// The list of every stock the user can search for and add: code, name and
// initials. It is fetched by its own address (the configuration's "stockListUrl"),
// not through the shared clients, so it carries no decoration and no session
// header, and it is kept in the shared URL cache across models and launches:
//
// - A stored list younger than a day is used at once: the success callback runs
//   before the load returns and nothing is sent.
// - Otherwise the list is fetched; only a reply whose "code" is 1 and whose "data"
//   is an array is stored (a code-1 reply without one gives an empty list).
//   Should the fetch fail or be refused while an older stored list exists, that
//   list is used (success); with nothing stored, a transport failure reaches the
//   failure callback and a refused or unreadable reply leaves the list as it was
//   and still reaches the success callback. An answer that breaks off, stalls for a
//   minute or is not all there timeout() after the fetch started counts as a
//   transport failure.
//
// Main thread only; network completions arrive on the main thread, and not at all
// once the model is gone.
class QNOptionalAddStocksListModel : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(QNOptionalAddStocksListModel &model)>;
    using Failure = std::function<void(QNOptionalAddStocksListModel &model, const Error &error)>;

    // How long a stored list is used without asking the server.
    static constexpr qint64 kCacheLifetimeSeconds = 24 * 60 * 60;

    explicit QNOptionalAddStocksListModel(QObject *parent = nullptr);
    ~QNOptionalAddStocksListModel() override;

    void loadOptionalAddStocksOnSuccess(Success success, Failure failure = Failure());

    // In the reply's order; empty until a code-1 reply was parsed.
    const QNOptionalAddStocksItemList &optionalAddListItem() const { return m_optionalAddListItem; }
    bool hasLoadedList() const { return m_hasLoaded; }

    static QUrl stockListURL();

    // How long a fetch may take in all: five minutes, some 600 bytes a second for the
    // whole list.
    std::chrono::milliseconds timeout() const { return m_timeout; }
    void setTimeout(std::chrono::milliseconds timeout) { m_timeout = timeout; }

Q_SIGNALS:
    // The list was replaced (before the load's success callback runs). Searches
    // prepare their index here rather than on every keystroke.
    void optionalAddListItemChanged();

public:
    // The entries of a whole reply body, or nothing when it is not a JSON object
    // whose "code" is 1; a "data" that is not an array gives no entries, and
    // `isList` (when given) tells whether it was one. Entries are taken as they come
    // (not checked, sorted or deduplicated); one without a "data" object has every
    // field null.
    static std::optional<QNOptionalAddStocksItemList> itemsFromReplyBody(const QByteArray &body,
                                                                         bool *isList = nullptr);
    // The same, always by decoding the whole document: what every reply reads as.
    static std::optional<QNOptionalAddStocksItemList> itemsFromReplyDocument(const QByteArray &body,
                                                                             bool *isList = nullptr);

private:
    static QNOptionalAddStocksItemList optionalStocksItemsFromResponse(const QJsonValue &data);
    void finishRequest(QNetworkReply *reply, const QUrl &url, const std::optional<QByteArray> &storedBody,
                       const Success &success, const Failure &failure);
    // Replaces the list when the body is a code-1 reply.
    bool applyBody(const QByteArray &body, bool *isList = nullptr);

    QNOptionalAddStocksItemList m_optionalAddListItem;
    bool m_hasLoaded = false;
    std::chrono::milliseconds m_timeout{std::chrono::minutes(5)};
};
