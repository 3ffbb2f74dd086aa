#pragma once

#include "core/services/QNAuthorFilteredModel.h"
#include "live/model/QNLiveMessageItem.h"
#include "platform/net/LatestRequest.h"

#include <QJsonValue>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <memory>

class QNLiveMessageTimeAxisCoordinate;

// The messages the live feed shows, oldest first, and the requests that fetch
// them from the main application server: the first page, an older page, a newer
// page, the messages after a known id (the feed's poll), the page at a point of
// the time axis, and posting the user's question.
//
// The records are kept as a typed list of shared records (the screen, the cells
// and the composer hold the same records); the base model's QVariantList is a
// read-only mirror of it, refreshed after every change, for code that only knows
// the base. Change the list through this class, never through the mirror.
//
// A message id appears at most once: pages, polls and repeated replies that
// overlap what is already loaded add only what is new (a question of the user
// and an editor's message are told apart, as their ids come from separate
// series). Records without an id (a question not yet on the server) are never
// merged away.
//
// Each kind of load has one request whose answer counts (LatestRequest): the list's
// replacing load (the first page, a time-axis or push jump), the older page, the newer
// page and the poll. A new request of a kind cancels the one it supersedes. The page
// loads and the poll answer only the list they were asked about: a replacing load
// cancels those under way when it is sent, and again, when its page lands, those asked
// while it was out (until then they still serve the list on show, which stays if the
// replacing load fails). A change of the sender filter cancels everything asked under
// the old one. A cancelled request calls nothing back and changes nothing, so a stale
// page never lands in a list that moved on, and a hung server holds at most one
// request of each kind.
//
// Main thread only; callbacks run on the main thread, and not at all once the
// model is gone.
class QNLiveMessageListModel : public QNAuthorFilteredModel
{
    Q_OBJECT
public:
    using ItemList = QList<std::shared_ptr<QNLiveMessageItem>>;
    using Success = std::function<void(QNLiveMessageListModel &model)>;
    // The records that were added and their indexes in the list after the merge.
    using PageSuccess = std::function<void(QNLiveMessageListModel &model, const ItemList &items,
                                           const QList<int> &positions)>;
    using Failure = std::function<void(QNLiveMessageListModel &model, const Error &error)>;
    // A newer page: as PageSuccess, and how many records the server's page held, those
    // the list had already included (none: the server has nothing newer).
    using NewerPageSuccess = std::function<void(QNLiveMessageListModel &model, const ItemList &items,
                                                const QList<int> &positions, int received)>;

    explicit QNLiveMessageListModel(QObject *parent = nullptr);
    ~QNLiveMessageListModel() override;

    const ItemList &messageItems() const { return m_messages; }
    int count() const { return int(m_messages.size()); }
    std::shared_ptr<QNLiveMessageItem> messageAt(int index) const { return m_messages.value(index); }
    // Replaces the whole list as it is given (no merging).
    void setMessageItems(const ItemList &items);
    // Adds a record at the end: the question the user has just sent.
    void appendMessageItem(const std::shared_ptr<QNLiveMessageItem> &item);

    // The first page, replacing the list. Logged in it comes from "index/getList2",
    // otherwise from "live/getlist2". Needs a success callback (else nothing is
    // sent). It keeps the base model's signature, so the callbacks receive this
    // model as a QNBaseListModel.
    void loadOnSuccess(QNBaseListModel::Success success, QNBaseListModel::Failure failure = {}) override;
    // The page before the first record, put in front. Needs a success callback.
    void loadPreviousOnSuccess(PageSuccess success, Failure failure = Failure());
    // The page after the last message the server gave, appended; the user's questions
    // not yet on the server were asked after whatever a newer page brings and stay
    // behind it. Needs a success callback. Without a message of the server in the list
    // there is nothing to be newer than: nothing is sent and the success callback
    // reports no records.
    void loadNextOnSuccess(NewerPageSuccess success, Failure failure = Failure());
    // What the poll does with the messages it brings.
    enum class Updates {
        Append, // behind the last record
        Report, // to the success callback only (without positions); the list stays as it is
    };
    // The messages after `lastId` (the poll), appended or only reported. Needs a
    // success callback and an id. While the previous one is still under way nothing
    // is sent and nothing is called: the next tick asks again. The server had what it
    // brings before the user's questions asked while it was on its way: those stay
    // behind it.
    void loadUpdatesBasedOnLastId(const QString &lastId, PageSuccess success, Failure failure = Failure(),
                                  Updates updates = Updates::Append);
    bool isLoadingUpdates() const { return m_updates.isRunning(); }
    // Whether a load that replaces the list (first page or jump) is under way.
    bool isReplacingList() const { return m_replacingLoad.isRunning(); }
    // Whether the list holds records that a load under another sender filter than the
    // current one put in (a switch whose reload has not come yet or failed).
    bool holdsRecordsOfAnotherFilter() const;
    // The page that starts at a point of the time axis, replacing the list. Needs
    // a success callback. A coordinate whose id isn't "n" or "q" followed by a
    // message id gets the failure callback and sends nothing.
    void loadModelWithTimeAxisCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate, Success success,
                                         Failure failure = Failure());
    // Sends a question of the user; the list is not changed. A refusal by the
    // server is a failure too (its "msg" and "code" in the error's user info).
    void postMessage(const std::shared_ptr<QNLiveMessageItem> &message, Success success = Success(),
                     Failure failure = Failure());

    // The records of a reply's "data", in its order; elements that aren't message
    // objects are left out.
    static ItemList messageItemsFromResponse(const QJsonValue &response);

private:
    // Newer: at the end, but before the user's questions not yet on the server.
    // Back: at the end, but before the questions asked since the poll went out.
    enum class Merge { Replace, Front, Back, Newer, None };
    // `received`: the records of the reply, before merging.
    using Completion = std::function<void(QNLiveMessageListModel &model, const Error &error, const ItemList &added,
                                          const QList<int> &positions, int received)>;

    void authorFilterChanged() override;

    QString requestType() const;
    QString listPath() const;
    // Starts the request of `holder`'s kind, superseding the one under way.
    void sendRequest(LatestRequest &holder, const QString &path, const QVariantMap &parameters,
                     bool needAuthentication, bool testCode, Merge merge, Completion completion);
    // A request of `holder`'s kind that needs nothing from the server: `call` runs
    // after this call has returned, as a reply's would, unless superseded meanwhile.
    void answerLater(LatestRequest &holder, std::function<void(QNLiveMessageListModel &)> call);
    // Merges by the merge rule and returns the records that were new.
    ItemList merge(const ItemList &incoming, Merge merge, QList<int> *positions);
    void syncBaseItems();

    ItemList m_messages;
    // The sender filter of the load that replaced the list last.
    unsigned m_recordsAuthorFilter = authorFilter();
    LatestRequest m_replacingLoad;
    // The loads that add to the list as it is; they end with it.
    RequestScope m_listLoads;
    LatestRequest m_olderPage{&m_listLoads};
    LatestRequest m_newerPage{&m_listLoads};
    LatestRequest m_updates{&m_listLoads};
    // The user's questions in the list when the poll under way went out.
    QList<std::weak_ptr<QNLiveMessageItem>> m_questionsBeforeUpdates;
};
