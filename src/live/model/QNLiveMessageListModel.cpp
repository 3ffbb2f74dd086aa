/*
 * Keeps the live feed's typed message list and fetches, merges and posts its messages through the
 * shared WWW session manager. Each load goes through sendRequest, which ties the request to a
 * LatestRequest ticket, decodes the reply's "data" into records and hands them to merge. merge
 * drops duplicates by kind and id, places the new records by the merge rule, refreshes the base
 * model's QVariant mirror and reports their positions. The completion built by listCompletion or
 * pageCompletion then turns that result into the caller's callback. A replacing load ends the
 * scope of the page and poll loads both when it is sent and when it lands, and a filter change
 * cancels all of them; postMessage keeps no ticket and only checks that the model still exists.
 */
#include "live/model/QNLiveMessageListModel.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNValidator.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"
#include "live/model/QNLiveMessageTimeAxisCoordinate.h"

#include <QJsonArray>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <algorithm>
#include <type_traits>

namespace {

// Questions and editors' messages are numbered in separate series (the time axis
// tells them apart by "q" and "n"), so an id alone does not name a message.
QString mergeKey(const QNLiveMessageItem &item)
{
    // Example: a question with id 42 gives "2:42" and an editor's message with id 42 gives "1:42",
    // so both survive deduplication.
    return item.messageKind() + QLatin1Char(':') + item.messageId();
}

// A question the user has just asked, which the server has not numbered for us.
bool isLocalQuestion(const QNLiveMessageItem &item)
{
    // Records with an id, even the user's own, already come from the server and are deduplicated
    // by key instead.
    return item.isMine() && item.messageId().isEmpty();
}

// The reported messageId is the coordinate's id as given, prefix included, so the caller sees
// exactly what was rejected.
Error invalidCoordinateError(const QString &messageId)
{
    return Error(QString::fromLatin1(kQNErrorDomain), 7474,
                 {{QStringLiteral("reason"), QStringLiteral("invalid time-axis coordinate")},
                  {QStringLiteral("messageId"), messageId}});
}

// A request's completion that calls the failure callback (when given) on an error,
// else the success callback with the whole list, or with the page's new records and
// their positions.
template<typename Success, typename Failure>
auto listCompletion(Success success, Failure failure)
{
    // Used for loads that replace the whole list: the added records, positions and received count
    // are dropped, and the caller reads the new list from the model it is handed.
    return [success = std::move(success), failure = std::move(failure)](
               QNLiveMessageListModel &model, const Error &error, const QNLiveMessageListModel::ItemList &,
               const QList<int> &, int) {
        if (error) {
            if (failure)
                failure(model, error);
            return;
        }
        success(model);
    };
}

// Like listCompletion, but on success passes on the added records and their indexes in the merged
// list.
template<typename PageSuccess, typename Failure>
auto pageCompletion(PageSuccess success, Failure failure)
{
    return [success = std::move(success), failure = std::move(failure)](
               QNLiveMessageListModel &model, const Error &error, const QNLiveMessageListModel::ItemList &added,
               const QList<int> &positions, [[maybe_unused]] int received) {
        if (error) {
            if (failure)
                failure(model, error);
            return;
        }
        // Chosen at compile time, so one completion serves both the three-argument PageSuccess and
        // the four-argument NewerPageSuccess; received reaches only callbacks that take it.
        if constexpr (std::is_invocable_v<PageSuccess &, QNLiveMessageListModel &,
                                          const QNLiveMessageListModel::ItemList &, const QList<int> &, int>)
            success(model, added, positions, received);
        else
            success(model, added, positions);
    };
}

} // namespace

QNLiveMessageListModel::QNLiveMessageListModel(QObject *parent)
    : QNAuthorFilteredModel(parent)
{
}

QNLiveMessageListModel::~QNLiveMessageListModel() = default;

// Takes the items as given, duplicates included, then rebuilds the mirror.
void QNLiveMessageListModel::setMessageItems(const ItemList &items)
{
    m_messages = items;
    syncBaseItems();
}

void QNLiveMessageListModel::appendMessageItem(const std::shared_ptr<QNLiveMessageItem> &item)
{
    // A null record is dropped rather than stored, because merge and the loads dereference every
    // record in the list.
    if (!item)
        return;
    m_messages.append(item);
    syncBaseItems();
}

void QNLiveMessageListModel::syncBaseItems()
{
    // Rebuilt whole on every change, so each change costs one pass over the list; the mirror wraps
    // the same shared records in QVariant.
    m_items.clear();
    m_items.reserve(m_messages.size());
    for (const auto &item : std::as_const(m_messages))
        m_items.append(QVariant::fromValue(item));
}

QString QNLiveMessageListModel::requestType() const
{
    // The request's "type" follows the sender filter as it is when the request is built.
    return QNLiveMessageTypeForAuthorFilter(authorFilter());
}

QString QNLiveMessageListModel::listPath() const
{
    // Logged-in users get their own questions mixed into the feed.
    return QNAuthManagementEngine::sharedEngine().loginState() == QNLoginStateLoggedIn ? QStringLiteral("index/getList2")
                                                                                       : QStringLiteral("live/getlist2");
}

QNLiveMessageListModel::ItemList QNLiveMessageListModel::messageItemsFromResponse(const QJsonValue &response)
{
    const QJsonArray data = QNValidator::validArray(QNValidator::validDictionary(response).value(QStringLiteral("data")));
    ItemList items;
    items.reserve(data.size());
    for (const QJsonValue &element : data) {
        // Non-object elements are skipped, so the result can be shorter than "data".
        if (element.isObject())
            items.append(QNLiveMessageItem::messageItemWithDictionary(element.toObject()));
    }
    return items;
}

QNLiveMessageListModel::ItemList QNLiveMessageListModel::merge(const ItemList &incoming, Merge merge,
                                                               QList<int> *positions)
{
    // Cleared first so every early return reports no positions; with Merge::None the caller gets
    // the reply's records unfiltered, duplicates included.
    positions->clear();
    // Reported, not kept: the list stays as it is.
    if (merge == Merge::None)
        return incoming;
    // Nothing to add to the list (every quiet poll): leave it as it is.
    if (incoming.isEmpty() && merge != Merge::Replace)
        return {};

    // Replace starts from an empty key set, so only duplicates within the reply itself are
    // dropped; the other rules also skip keys the list already holds.
    QSet<QString> seen;
    if (merge != Merge::Replace) {
        for (const auto &item : std::as_const(m_messages)) {
            if (!item->messageId().isEmpty())
                seen.insert(mergeKey(*item));
        }
    }
    ItemList added;
    added.reserve(incoming.size());
    for (const auto &item : incoming) {
        // Records without an id bypass the key set and are always added, so two identical local
        // questions both stay.
        if (!item->messageId().isEmpty()) {
            const QString key = mergeKey(*item);
            if (seen.contains(key))
                continue;
            seen.insert(key);
        }
        added.append(item);
    }

    // Index of the first inserted record; it stays 0 for Replace and Front, whose new records
    // start the list.
    int first = 0;
    switch (merge) {
    case Merge::Replace:
        m_messages = added;
        break;
    case Merge::Front:
        m_messages = added + m_messages;
        break;
    case Merge::Back: {
        // Compares by identity: a question counts as asked before only if a weak pointer from the
        // snapshot still resolves to this same record, and a record dropped since then locks to
        // null and never matches.
        const auto askedBefore = [this](const std::shared_ptr<QNLiveMessageItem> &question) {
            return std::any_of(m_questionsBeforeUpdates.cbegin(), m_questionsBeforeUpdates.cend(),
                               [&question](const std::weak_ptr<QNLiveMessageItem> &known) {
                                   return known.lock() == question;
                               });
        };
        // Steps back over trailing local questions asked since the poll went out. Example: list
        // [n1, n2, qA, qB] with qA in the snapshot and qB not: first goes from 4 to 3 and stops at
        // qA, so new records x and y give [n1, n2, qA, x, y, qB] with positions {3, 4}.
        first = int(m_messages.size());
        while (first > 0 && isLocalQuestion(*m_messages.at(first - 1)) && !askedBefore(m_messages.at(first - 1)))
            --first;
        for (int i = 0; i < added.size(); ++i)
            m_messages.insert(first + i, added.at(i));
        break;
    }
    case Merge::Newer:
        // Unlike Back, every trailing question without an id is passed over, whenever it was
        // asked: [n1, qA, qB] plus x gives [n1, x, qA, qB] with positions {1}.
        first = int(m_messages.size());
        while (first > 0 && isLocalQuestion(*m_messages.at(first - 1)))
            --first;
        for (int i = 0; i < added.size(); ++i)
            m_messages.insert(first + i, added.at(i));
        break;
    case Merge::None:
        break;
    }
    // Reached only when the list changed, so the mirror is refreshed once per merge; the added
    // records sit next to each other from first on, so their positions are first, first + 1 and so
    // on.
    syncBaseItems();
    for (int i = 0; i < added.size(); ++i)
        positions->append(first + i);
    return added;
}

bool QNLiveMessageListModel::holdsRecordsOfAnotherFilter() const
{
    // An empty list counts as current, whatever filter loaded it last.
    return !m_messages.isEmpty() && m_recordsAuthorFilter != authorFilter();
}

void QNLiveMessageListModel::authorFilterChanged()
{
    // Cancels the replacing load and every page or poll in the scope, so nothing asked under the
    // old filter calls back.
    m_replacingLoad.cancel();
    m_listLoads.end();
}

void QNLiveMessageListModel::answerLater(LatestRequest &holder, std::function<void(QNLiveMessageListModel &)> call)
{
    // The ticket is taken now, so a request of the same kind started before the timer fires
    // supersedes this answer. The zero-delay timer with this model as context runs the call on a
    // later event-loop pass, never inside the caller, and not once the model is destroyed.
    const LatestRequest::Ticket ticket = holder.begin();
    QTimer::singleShot(0, this, holder.answer(ticket, [this, call = std::move(call)] { call(*this); }));
}

void QNLiveMessageListModel::sendRequest(LatestRequest &holder, const QString &path, const QVariantMap &parameters,
                                         bool needAuthentication, bool testCode, Merge mergeRule, Completion completion)
{
    // The page loads and the poll under way were asked about the list this load
    // replaces; the poll's messages are asked for again from the newest known id.
    if (mergeRule == Merge::Replace)
        m_listLoads.end();
    const LatestRequest::Ticket ticket = holder.begin();
    // Captured at send time, so the recorded filter is the one the load was asked under, even if
    // the filter changed while it was out.
    const unsigned filterAsked = authorFilter();
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, path, parameters, needAuthentication,
        holder.answer(ticket, [this, testCode, mergeRule, completion = std::move(completion),
                               filterAsked](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            if (error) {
                // On a transport error the list stays untouched and the completion gets empty
                // results and a count of 0.
                completion(*this, error, {}, {}, 0);
                return;
            }
            // Only loads sent with testCode check the envelope; a refused one is reported as an
            // invalid login state and the list stays.
            if (testCode && !QNReplyEnvelope::fromObject(object).isSuccess()) {
                completion(*this, qn::invalidLoginStateErrorWithUserInfo(), {}, {}, 0);
                return;
            }
            if (mergeRule == Merge::Replace) {
                // What was asked while this load was out (a poll tick, a pull, the
                // footer) was asked about the list that goes now: answered on top of the
                // new one it would sit at the wrong end of it.
                m_listLoads.end();
                m_recordsAuthorFilter = filterAsked;
            }
            QList<int> positions;
            // received counts the decoded records before deduplication; that count is what
            // NewerPageSuccess reports.
            const ItemList received = messageItemsFromResponse(object);
            const ItemList added = merge(received, mergeRule, &positions);
            completion(*this, Error(), added, positions, int(received.size()));
        }));
    holder.attach(ticket, task);
    task->resume();
}

void QNLiveMessageListModel::loadOnSuccess(QNBaseListModel::Success success, QNBaseListModel::Failure failure)
{
    if (!success)
        return;
    const QVariantMap parameters{{QStringLiteral("type"), requestType()}, {QStringLiteral("from"), QStringLiteral("1")}};
    // No authentication, envelope checked, and the result replaces the list.
    sendRequest(m_replacingLoad, listPath(), parameters, false, true, Merge::Replace,
                listCompletion(std::move(success), std::move(failure)));
}

void QNLiveMessageListModel::loadPreviousOnSuccess(PageSuccess success, Failure failure)
{
    if (!success)
        return;
    QVariantMap parameters{{QStringLiteral("type"), requestType()}, {QStringLiteral("from"), QStringLiteral("1")}};
    // An empty list asks for the newest page of editors' messages: no "lastid".
    const std::shared_ptr<QNLiveMessageItem> first = m_messages.value(0);
    // ctype follows the first record's kind; a first record without an id (a local question) still
    // sends ctype "2", but no lastid.
    parameters.insert(QStringLiteral("ctype"), first ? first->messageKind() : QStringLiteral("1"));
    if (first && !first->messageId().isEmpty())
        parameters.insert(QStringLiteral("lastid"), first->messageId());
    sendRequest(m_olderPage, listPath(), parameters, false, true, Merge::Front,
                pageCompletion(std::move(success), std::move(failure)));
}

void QNLiveMessageListModel::loadNextOnSuccess(NewerPageSuccess success, Failure failure)
{
    if (!success)
        return;
    // Asked after a question without an id, the server would start again from the
    // day's first page.
    std::shared_ptr<QNLiveMessageItem> last;
    // Scans from the end for the newest record with an id, passing over trailing local questions.
    for (auto it = m_messages.crbegin(); it != m_messages.crend() && !last; ++it) {
        if (!(*it)->messageId().isEmpty())
            last = *it;
    }
    if (!last) {
        // Answered through m_newerPage's ticket, so it supersedes a newer page under way; this
        // path never calls the failure callback.
        answerLater(m_newerPage, [success](QNLiveMessageListModel &model) { success(model, {}, {}, 0); });
        return;
    }
    const QVariantMap parameters{{QStringLiteral("type"), requestType()},
                                 {QStringLiteral("from"), QStringLiteral("1")},
                                 {QStringLiteral("ctype"), last->messageKind()},
                                 {QStringLiteral("lastid"), last->messageId()}};
    sendRequest(m_newerPage, QStringLiteral("index/getLaterList2/"), parameters, true, true, Merge::Newer,
                pageCompletion(std::move(success), std::move(failure)));
}

void QNLiveMessageListModel::loadUpdatesBasedOnLastId(const QString &lastId, PageSuccess success, Failure failure,
                                                      Updates updates)
{
    // A missing callback or an empty id returns at once without calling anything.
    if (!success || QNValidator::isEmptyString(lastId))
        return;
    // A slow server must not get a second poll for the same messages while the
    // first is still under way.
    if (m_updates.isRunning())
        return;
    const QVariantMap parameters{{QStringLiteral("type"), requestType()},
                                 {QStringLiteral("from"), QStringLiteral("1")},
                                 {QStringLiteral("lastid"), lastId}};
    // The snapshot is taken before sending, so Merge::Back can tell the questions asked while the
    // poll was out from those already there.
    m_questionsBeforeUpdates.clear();
    for (const auto &item : std::as_const(m_messages)) {
        if (isLocalQuestion(*item))
            m_questionsBeforeUpdates.append(item);
    }
    // No authentication and no envelope check; Report maps to Merge::None, so the list and the
    // mirror stay as they are and positions arrive empty.
    sendRequest(m_updates, QStringLiteral("live/getnew2/"), parameters, false, false,
                updates == Updates::Append ? Merge::Back : Merge::None,
                pageCompletion(std::move(success), std::move(failure)));
}

void QNLiveMessageListModel::loadModelWithTimeAxisCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate,
                                                             Success success, Failure failure)
{
    if (!success)
        return;
    const QString prefixedId = coordinate.messageId();
    // Example: "n12345" gives kind "1" and id "12345", "q7" gives kind "2" and id "7"; "x12" or a
    // bare "n" leads to the failure callback.
    const QString messageId = prefixedId.mid(1);
    QString kind;
    if (prefixedId.startsWith(QLatin1Char('n')))
        kind = QStringLiteral("1");
    else if (prefixedId.startsWith(QLatin1Char('q')))
        kind = QStringLiteral("2");
    if (kind.isEmpty() || messageId.isEmpty()) {
        // The failure goes through m_replacingLoad's ticket, so it also supersedes a replacing
        // load under way and arrives only after this call returns.
        answerLater(m_replacingLoad, [failure, prefixedId](QNLiveMessageListModel &model) {
            if (failure)
                failure(model, invalidCoordinateError(prefixedId));
        });
        return;
    }
    const QVariantMap parameters{{QStringLiteral("type"), requestType()},
                                 {QStringLiteral("lastid"), messageId},
                                 {QStringLiteral("ctype"), kind},
                                 {QStringLiteral("from"), QStringLiteral("1")}};
    // Authenticated and envelope-checked, and it replaces the list like the first page does.
    sendRequest(m_replacingLoad, QStringLiteral("index/getLaterList"), parameters, true, true, Merge::Replace,
                listCompletion(std::move(success), std::move(failure)));
}

void QNLiveMessageListModel::postMessage(const std::shared_ptr<QNLiveMessageItem> &message, Success success,
                                         Failure failure)
{
    QVariantMap parameters;
    // A null body sends no "con" parameter at all; an empty but non-null body is sent.
    if (message && !message->content().isNull())
        parameters.insert(QStringLiteral("con"), message->content());
    // No LatestRequest here: a filter change does not cancel a post, so the callback only checks
    // that the model still exists.
    QPointer<QNLiveMessageListModel> self(this);
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Changes, QStringLiteral("index/ask"), parameters, true,
        [self, success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            // If the model is gone, neither callback runs.
            if (!self)
                return;
            if (error) {
                if (failure)
                    failure(*self, error);
                return;
            }
            const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
            if (!envelope.isSuccess()) {
                // The user would otherwise believe a question was asked that the
                // server never took (most often: the session has expired).
                QVariantMap userInfo{{QStringLiteral("code"), envelope.code}};
                if (!envelope.msg.isEmpty())
                    userInfo.insert(QStringLiteral("msg"), envelope.msg);
                if (failure)
                    failure(*self, qn::invalidLoginStateErrorWithUserInfo(userInfo));
                return;
            }
            if (success)
                success(*self);
        });
    task->resume();
}
