#pragma once

#include "market/model/QNStockItem.h"
#include "platform/foundation/Error.h"
#include "platform/net/LatestRequest.h"

#include <QObject>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <optional>

class QNStockQuotationsListModel;

// Error codes of the watchlist models (domain "com.marlo.finance.tamrin"); the
// not-logged-in error is kQNInvalidLoginStateErrorCode.
inline constexpr int kQNOptionalStocksRequestFailedErrorCode = 747475; // read or add refused or failed
inline constexpr int kQNOptionalStocksDeleteFailedErrorCode = 747473;
// The watchlist server's "code" when asked to add a stock it holds already.
inline constexpr int kQNAlreadyInWatchlistReplyCode = 2;
inline constexpr int kQNEmptyStockCodeErrorCode = 7474;

// The user's watchlist on the watchlist server, under the logged-in account's
// session: read it ("mystock/get"), add one stock ("mystock/add"), delete one or
// several ("mystock/dels"), join the short quotations of the listed stocks and ask
// the quotation server whether a stock whose price reads "0" is suspended
// ("esp.php"). Each screen that needs the watchlist owns one model and reads the
// server again; nothing is kept between runs.
//
// Every operation checks the account engine's login state first: when it is not
// "logged in" (or no session id is known) nothing is sent and the failure callback
// gets the not-logged-in error at once. A read refused with -1 marks the engine
// "not logged in"; one refused with 0 marks it "logged in". A transport failure
// changes nothing in the engine.
//
// Add and delete report every outcome: code 1 reaches the success callback, any
// other reply or a failed transfer the failure callback (-1 with the not-logged-in
// error). The one exception is an add answered with 2, the server's answer for a
// stock already in the watchlist: what the user asked for holds, so it is a success.
// Neither changes `optionalStocks`: callers read again or edit the list.
//
// Main thread only; callbacks run on the main thread, and not at all once the
// model is gone. A screen whose message must still show after it has been popped
// (the add-stock screen's "添加成功") keeps the model in a std::shared_ptr rather
// than as a child and lets the callbacks of that request hold a copy: the model
// then lives until the reply has been handled, while the callbacks hold the
// screen weakly and skip what needs the screen.
class QNOptionalStocksListModel : public QObject
{
    Q_OBJECT
public:
    using Success = std::function<void(QNOptionalStocksListModel &model)>;
    using Failure = std::function<void(QNOptionalStocksListModel &model, const Error &error)>;
    using SuspensionSuccess = std::function<void(bool suspended)>;
    using SuspensionFailure = std::function<void(const Error &error)>;
    // The steps of a read with quotations whose results a caller may show before the
    // last answer: the list stored, then its quotations joined.
    enum class RefreshStep { ListStored, QuotationsJoined };
    using Progress = std::function<void(QNOptionalStocksListModel &model, RefreshStep step)>;

    explicit QNOptionalStocksListModel(QObject *parent = nullptr);
    ~QNOptionalStocksListModel() override;

    // The watchlist as read last, in the server's order, every record with
    // `hasAdded` set. Callers may remove or append records in place between reads.
    // A read (with or without quotations) supersedes the one still on its way: that
    // one's requests are cancelled, and neither its answer nor its callbacks reach
    // anyone. So does the end of the session it was asked under (a logout, a
    // completed login): its answer neither changes the list nor the login state.
    QNStockItemList &optionalStocks() { return m_optionalStocks; }
    const QNStockItemList &optionalStocks() const { return m_optionalStocks; }
    void setOptionalStocks(const QNStockItemList &stocks) { m_optionalStocks = stocks; }
    // False until the first successful read.
    bool hasLoadedOptionalStocks() const { return m_hasLoaded; }

    // Whether a read is on its way, and ending it unanswered (say, once the list it
    // would bring is known to be out of date). After a cancellation the next read
    // with quotations starts from the list again.
    bool isLoadingOptionalStocks() const { return m_read.isRunning(); }
    void cancelLoadingOptionalStocks();

    // The model's own quotation loader, made on first use.
    QNStockQuotationsListModel &quotationListModel();

    void loadOptionalStocksOnSuccess(Success success = Success(), Failure failure = Failure());
    // With true: reads the watchlist, joins the short quotations, asks about every
    // stock whose price reads "0" whether it is suspended, and calls the success
    // callback once, after the last answer. Needs a success callback (else only the
    // login check runs). With false: the plain read.
    //
    // Each step is one request after the other, so against a slow server the whole
    // takes several round trips: `progress`, when given, hears of the list as soon as
    // it is stored and of the quotations as soon as they are joined, so that a caller
    // shows each as it lands. A stock that has a price other than "0" is not
    // suspended. A cycle whose quotations failed after its list was stored is taken
    // up at that step by the next call: it asks the quotations of the stored list
    // without reading the list again (the read after that reads it as usual), as
    // long as that list still stands for the server's: read under the present
    // session and before the last change of the watchlist was answered (see
    // watchlistEdition()). A cycle whose list no longer stands by the time it is
    // stored or its quotations come reads the list again before it reports: a list
    // read before a change would put back a stock the user just removed, or drop one
    // just added.
    void loadOptionalStocksWithQuotation(bool withQuotation, Success success = Success(), Failure failure = Failure(),
                                         Progress progress = Progress());

    // Codes with or without prefix; sent prefixed, in the given order.
    void deleteOptionalStock(const QString &code, Success success = Success(), Failure failure = Failure());
    void deleteOptionalStocks(const QStringList &codes, Success success = Success(), Failure failure = Failure());
    void addOptionalStock(const QString &code, Success success = Success(), Failure failure = Failure());

    // Whether trading of the stock is suspended (the server's answer read as a
    // non-zero integer). An empty code, a failed transfer or a reply that is not a
    // number reach the failure callback. Needs a success callback to send anything.
    // Returns the task that carries the question, null when nothing was sent.
    DataTask *judgeStockWhetherSuspended(const QString &code, SuspensionSuccess success,
                                         SuspensionFailure failure = SuspensionFailure());

    // Counts the changes of the watchlist this process has asked of the server, from
    // any screen and through any model (this one's add and delete, the action model's
    // add): one more each time such a request is answered, whatever the answer (a
    // failed transfer may have reached the server all the same). A list read while
    // the count stood lower may lack what changed.
    static quint64 watchlistEdition() { return s_watchlistEdition; }
    // For every model that changes the watchlist: a change has been answered.
    static void noteWatchlistChangeAnswered() { ++s_watchlistEdition; }

    // The first record whose code contains the digits of `code` (case-insensitive),
    // or null.
    QNStockItemPtr stockForCode(const QString &code) const;
    // The first record whose prefixed code equals the prefixed form of `code`: the
    // index sh000001 never stands for the stock sz000001. Null when there is none.
    QNStockItemPtr stockWithPrefixedCode(const QString &code) const;

private:
    enum class Operation { Read, Add, Delete };
    // Whether requests may go out: logged in, with a session id to name the user by.
    static bool hasSession();
    // False (with the failure called) when no request may be sent.
    bool checkLoginState(const Failure &failure);
    // As checkLoginState for a read; without a session the read on its way goes too.
    bool checkReadLoginState(const Failure &failure);
    // What the caller hears of an answer: nothing for an accepted one, else the error.
    // A read refused with -1 or 0 also tells the engine, when `failureGiven`.
    static std::optional<Error> refusalOf(Operation operation, const QJsonValue &object, const Error &error,
                                          bool failureGiven);
    // An add or a delete.
    void sendChange(Operation operation, const QString &path, const QVariantMap &parameters, Success success,
                    Failure failure);
    // The read of `ticket` of m_read: an answer that comes when the ticket is no
    // longer current is dropped unread. A refusal or a failed transfer ends the read
    // and reaches `failure`; an accepted answer stores the list and calls `stored`
    // with the ticket still current, which ends the read or takes it a step further.
    void readOptionalStocks(LatestRequest::Ticket ticket, std::function<void()> stored, Failure failure);
    QNStockItemList optionalStocksItemsFromResponse(const QJsonValue &data);
    // A read with quotations from its first step: the list, then its quotations.
    void readThenJoinQuotations(LatestRequest::Ticket ticket, Success success, Failure failure, Progress progress);
    void joinQuotations(LatestRequest::Ticket ticket, Success success, Failure failure, Progress progress);

    // When the stored list was read: the session, and the watchlist's edition as the
    // read was asked.
    struct ListStamp {
        quint64 session = 0;
        quint64 edition = 0;
        bool operator==(const ListStamp &) const = default;
    };
    static ListStamp stampNow();
    // Whether the stored list may still stand for the server's: no change of the
    // watchlist answered, and the same session, since it was read.
    bool storedListStands() const { return m_storedListStamp == stampNow(); }

    QNStockItemList m_optionalStocks;
    bool m_hasLoaded = false;
    ListStamp m_storedListStamp;
    // Set when a read with quotations stored its list but its quotations failed: the
    // next read with quotations then starts at the quotations of that list, if it
    // still stands (storedListStands()), instead of reading the list again. That
    // next read clears it, whichever way it starts; so does a cancellation.
    bool m_storedListAwaitsQuotations = false;
    LatestRequest m_read;
    QPointer<QNStockQuotationsListModel> m_quotationListModel;

    static inline quint64 s_watchlistEdition = 0;
};
