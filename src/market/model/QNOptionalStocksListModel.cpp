/*
 * Keeps the user's watchlist: it reads the list from the watchlist server under the session's
 * "sid", adds and deletes stocks there, and can join short quotes and suspension checks onto the
 * list it read. Every read, whether plain or with quotes, runs under one LatestRequest (m_read);
 * its ticket is passed through readOptionalStocks, joinQuotations and the esp.php questions, so a
 * new load, a cancel or a lost session drops every answer of the old one. The stored list is
 * stamped with the session generation and watchlist edition at the time of asking, and
 * storedListStands() is checked before quotes are joined; a false result starts the read again.
 * Adds and deletes bypass m_read and share refusalOf with reads.
 */
#include "market/model/QNOptionalStocksListModel.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNValidator.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"
#include "market/model/QNStockQuotationsListModel.h"
#include "market/model/StockCodeHelpers.h"

#include <QJsonArray>
#include <QSet>

#include <climits>
#include <utility>

namespace {

// Callers pass either a refusal or a transport error, never both. A refusal copies the server's
// "code" and any non-empty "msg" into userInfo.
Error watchlistError(int code, const QNReplyEnvelope *refusal, const Error &transport)
{
    Error error(QString::fromLatin1(kQNErrorDomain), code);
    if (refusal) {
        error.userInfo.insert(QStringLiteral("code"), refusal->code);
        if (!refusal->msg.isEmpty())
            error.userInfo.insert(QStringLiteral("msg"), refusal->msg);
    }
    error.setUnderlyingError(transport);
    return error;
}

// `status` names the operation that failed; the reason text is the same for all of them.
Error emptyStockCodeError(const QString &status)
{
    return Error(QString::fromLatin1(kQNErrorDomain), kQNEmptyStockCodeErrorCode,
                 {{QStringLiteral("reason"), QStringLiteral("empty stock code")}, {QStringLiteral("status"), status}});
}

// The esp.php answer as an integer: a number, or the leading integer of a text;
// one no int holds is no answer.
std::optional<int> suspensionAnswer(const QJsonValue &reply)
{
    // Booleans, null, arrays and objects are not an answer.
    if (!reply.isDouble() && !reply.isString())
        return std::nullopt;
    // The bounds keep the cast to int below lossless.
    const std::optional<qint64> answer = QNValidator::validInteger(reply, INT_MIN, INT_MAX);
    return answer ? std::optional<int>(int(*answer)) : std::nullopt;
}

} // namespace

// m_read sits on the engine's sessionRequests(), the same object whose generation() stampNow()
// records.
QNOptionalStocksListModel::QNOptionalStocksListModel(QObject *parent)
    : QObject(parent)
    , m_read(&QNAuthManagementEngine::sharedEngine().sessionRequests())
{
}

QNOptionalStocksListModel::~QNOptionalStocksListModel() = default;

// Created on first use and parented to this model, so it goes with it; later calls return the same
// instance.
QNStockQuotationsListModel &QNOptionalStocksListModel::quotationListModel()
{
    if (!m_quotationListModel)
        m_quotationListModel = new QNStockQuotationsListModel(this);
    return *m_quotationListModel;
}

bool QNOptionalStocksListModel::hasSession()
{
    const QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // A logged-in state without a session id cannot name the user to the server.
    return engine.loginState() == QNLoginStateLoggedIn && !engine.sid().isEmpty();
}

// Callers return as soon as this gives false; the failure has then been told, if one was given.
bool QNOptionalStocksListModel::checkLoginState(const Failure &failure)
{
    if (hasSession())
        return true;
    if (failure)
        failure(*this, qn::invalidLoginStateErrorWithUserInfo());
    return false;
}

// Unlike checkLoginState, it also drops the read in progress. checkLoginState's result is ignored
// because without a session it is always false.
bool QNOptionalStocksListModel::checkReadLoginState(const Failure &failure)
{
    if (hasSession())
        return true;
    // The read on its way would answer for a session that has ended.
    m_read.cancel();
    checkLoginState(failure);
    return false;
}

// Returns nothing when the reply counts as success, otherwise the error to report. Deletes get the
// delete-failed code; adds and reads get the generic request-failed code.
std::optional<Error> QNOptionalStocksListModel::refusalOf(Operation operation, const QJsonValue &object,
                                                          const Error &error, bool failureGiven)
{
    const int failedCode = operation == Operation::Delete ? kQNOptionalStocksDeleteFailedErrorCode
                                                          : kQNOptionalStocksRequestFailedErrorCode;
    // No answer from the server says nothing about the session.
    if (error)
        return watchlistError(failedCode, nullptr, error);
    const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
    // The already-in-watchlist code counts as success only for an add; for a read or delete it is
    // a refusal like any other.
    const bool alreadyAdded =
        operation == Operation::Add && envelope.isEnvelope && envelope.code == kQNAlreadyInWatchlistReplyCode;
    // Code 1 counts only inside an envelope, so a bare object cannot pass as success.
    if ((envelope.code == 1 && envelope.isEnvelope) || alreadyAdded)
        return std::nullopt;
    // A refused read always gives the request-failed error, even for -1. Example: a read refused
    // with -1 while a failure is given sets the engine to not logged in, and the failure gets the
    // request-failed error with userInfo code -1.
    if (operation == Operation::Read) {
        // What a refused read says of the session, it says only to a caller who listens.
        if (failureGiven) {
            QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
            if (envelope.code == -1)
                engine.setLoginState(QNLoginStateNotLoggedIn);
            else if (envelope.code == 0)
                engine.setLoginState(QNLoginStateLoggedIn);
        }
        return watchlistError(failedCode, &envelope, Error());
    }
    // For adds and deletes, -1 becomes the not-logged-in error and the engine's state is left as
    // it is.
    if (envelope.code == -1)
        return qn::invalidLoginStateErrorWithUserInfo();
    return watchlistError(failedCode, &envelope, Error());
}

// Changes do not use m_read, so several can be under way together and a new read never cancels
// one. The QPointer drops the callbacks once the model is gone.
void QNOptionalStocksListModel::sendChange(Operation operation, const QString &path, const QVariantMap &parameters,
                                           Success success, Failure failure)
{
    QPointer<QNOptionalStocksListModel> self(this);
    DataTask *task = QNSessionManager::sharedMYSTOCKSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Changes, path, parameters, true,
        [self, operation, success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            // Whoever asked, whether or not it is still there to hear.
            noteWatchlistChangeAnswered();
            if (!self)
                return;
            // `failureGiven` only matters for reads, so for the operations sent here it has no
            // effect.
            const std::optional<Error> refusal = refusalOf(operation, object, error, bool(failure));
            if (!refusal) {
                if (success)
                    success(*self);
            } else if (failure) {
                failure(*self, *refusal);
            }
        });
    task->resume();
}

// Non-object elements are skipped and the rest keep the reply's order, duplicates included. Every
// kept stock is marked as added, because this is the watchlist itself.
QNStockItemList QNOptionalStocksListModel::optionalStocksItemsFromResponse(const QJsonValue &data)
{
    const QJsonArray elements = QNValidator::validArray(data);
    QNStockItemList stocks;
    stocks.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        if (!element.isObject())
            continue;
        QNStockItemPtr stock = QNStockItem::stockItemWithDictionary(element.toObject());
        stock->setHasAdded(true);
        stocks << stock;
    }
    return stocks;
}

// Sets up three handlers on the same ticket: `refused` and `accepted` hold the outcomes, and
// `answered` chooses between them.
void QNOptionalStocksListModel::readOptionalStocks(LatestRequest::Ticket ticket, std::function<void()> stored,
                                                   Failure failure)
{
    const QVariantMap parameters{{QStringLiteral("bus"), 1},
                                 {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()},
                                 {QStringLiteral("busid"), 1}};
    // A refused or failed read ends there, before its caller hears of it; an accepted
    // one stores the list and goes on to `stored`, which ends it or takes it further.
    auto refused = m_read.answer(ticket, [this, failure](const Error &refusal) {
        if (failure)
            failure(*this, refusal);
    });
    // The stamp is taken when the request is built, not when the answer comes, so it describes the
    // moment the server was asked.
    auto accepted = m_read.answerStep(ticket, [this, stored, asked = stampNow()](const QJsonValue &data) {
        // The whole list is replaced, so the earlier items and their quotations are dropped.
        m_optionalStocks = optionalStocksItemsFromResponse(data);
        m_storedListStamp = asked;
        m_hasLoaded = true;
        stored();
    });
    // Only the answer to the read still current may touch the login state.
    auto answered = m_read.answerStep(ticket, [refused, accepted, failureGiven = bool(failure)](
                                                  const HTTPURLResponse &, const QJsonValue &object,
                                                  const Error &error) mutable {
        // A read has no already-added case, so no refusal means an envelope with code 1, and its
        // "data" is what gets stored.
        if (const std::optional<Error> refusal = refusalOf(Operation::Read, object, error, failureGiven))
            refused(*refusal);
        else
            accepted(QNReplyEnvelope::fromObject(object).data);
    });
    DataTask *task = QNSessionManager::sharedMYSTOCKSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("mystock/get"), parameters, true, std::move(answered));
    m_read.attach(ticket, task);
    task->resume();
}

// The session is checked before begin(). Without a session the pending read is cancelled and no
// new one starts. `success` is wrapped with answer(), which ends the read once the list is stored.
void QNOptionalStocksListModel::loadOptionalStocksOnSuccess(Success success, Failure failure)
{
    if (!checkReadLoginState(failure))
        return;
    const LatestRequest::Ticket ticket = m_read.begin();
    readOptionalStocks(ticket, m_read.answer(ticket, [this, success] {
                           if (success)
                               success(*this);
                       }),
                       std::move(failure));
}

// A session generation paired with the watchlist edition, as one stamp.
QNOptionalStocksListModel::ListStamp QNOptionalStocksListModel::stampNow()
{
    return {QNAuthManagementEngine::sharedEngine().sessionRequests().generation(), watchlistEdition()};
}

// Clearing the flag makes the next load with quotes read the list again instead of reusing the
// stored one.
void QNOptionalStocksListModel::cancelLoadingOptionalStocks()
{
    m_read.cancel();
    m_storedListAwaitsQuotations = false;
}

void QNOptionalStocksListModel::loadOptionalStocksWithQuotation(bool withQuotation, Success success, Failure failure,
                                                                Progress progress)
{
    // Without quotes, the call is exactly a plain load, and `progress` is never called.
    if (!withQuotation) {
        loadOptionalStocksOnSuccess(std::move(success), std::move(failure));
        return;
    }
    if (!checkReadLoginState(failure))
        return;
    // With no success callback nothing is sent, and any read already on its way keeps running. The
    // session check before this can still cancel it and report.
    if (!success)
        return;
    const LatestRequest::Ticket ticket = m_read.begin();
    // Against a slow server another read first would put the figures off by a round
    // trip more; the list the quotations failed for is recent enough while nothing
    // has changed the watchlist since.
    if (std::exchange(m_storedListAwaitsQuotations, false) && storedListStands()) {
        joinQuotations(ticket, std::move(success), std::move(failure), std::move(progress));
        return;
    }
    readThenJoinQuotations(ticket, std::move(success), std::move(failure), std::move(progress));
}

// Repeats under the same ticket until a list read stands. ListStored is reported once for each
// list that does.
void QNOptionalStocksListModel::readThenJoinQuotations(LatestRequest::Ticket ticket, Success success, Failure failure,
                                                       Progress progress)
{
    readOptionalStocks(
        ticket,
        [this, ticket, success, failure, progress] {
            // The server may have read the list before a change answered meanwhile.
            if (!storedListStands()) {
                readThenJoinQuotations(ticket, success, failure, progress);
                return;
            }
            if (progress)
                progress(*this, RefreshStep::ListStored);
            // The caller may have left or started another read meanwhile.
            if (m_read.isCurrent(ticket))
                joinQuotations(ticket, success, failure, progress);
        },
        failure);
}

// Asks for each code once, in order of first appearance. Example: a list A, B, A asks for A and B.
void QNOptionalStocksListModel::joinQuotations(LatestRequest::Ticket ticket, Success success, Failure failure,
                                               Progress progress)
{
    QStringList codes;
    QSet<QString> seen;
    for (const QNStockItemPtr &stock : std::as_const(m_optionalStocks)) {
        if (!seen.contains(stock->code())) {
            seen.insert(stock->code());
            codes << stock->code();
        }
    }
    // The read ends once the last question of the cycle has been answered.
    const std::function<void()> finish = m_read.answer(ticket, [this, success] { success(*this); });
    // The returned task is attached to the ticket so that cancelling the read also cancels it.
    DataTask *quotes = quotationListModel().loadSimpleQuotations(
        codes,
        m_read.answerStep(ticket, [this, ticket, success, failure, finish,
                                   progress](QNStockQuotationsListModel &quotations) {
            // A change of the watchlist answered while the quotes were on their way
            // (made on another screen, say): the list they were asked for is no
            // longer the server's.
            if (!storedListStands()) {
                readThenJoinQuotations(ticket, success, failure, progress);
                return;
            }
            // Applied to the list as it is now: a caller may have edited it while
            // the quotes were on their way.
            QNStockItemList toCheck;
            for (const QNStockItemPtr &stock : std::as_const(m_optionalStocks)) {
                // Every stock in the current list gets a new quotation. Only a ruling price of
                // exactly "0" sends the stock to the suspension check; any other quotation, or
                // none, marks it as not suspended.
                stock->setQuotation(quotations.quotationForStock(stock->code()));
                if (stock->quotation() && stock->quotation()->rulingPrice() == QLatin1String("0"))
                    toCheck << stock;
                else
                    stock->setSuspend(false);
            }
            // Progress runs before any question is sent. If it replaced or cancelled the read, the
            // cycle stops here and no questions go out.
            if (progress) {
                progress(*this, RefreshStep::QuotationsJoined);
                if (!m_read.isCurrent(ticket))
                    return;
            }
            // One count per question plus one for this loop, so that answers that
            // come back at once cannot finish the cycle before every question is out.
            auto pending = std::make_shared<int>(int(toCheck.size()) + 1);
            const auto leave = [finish, pending] {
                if (--*pending == 0)
                    finish();
            };
            for (const QNStockItemPtr &stock : std::as_const(toCheck)) {
                DataTask *question = judgeStockWhetherSuspended(
                    stock->code(), m_read.answerStep(ticket, [stock, leave](bool suspended) {
                        stock->setSuspend(suspended);
                        leave();
                    }),
                    m_read.answerStep(ticket, [leave](const Error &) { leave(); }));
                // With an empty code, the failure step has already run and null comes back.
                m_read.attach(ticket, question);
            }
            leave();
        }),
        m_read.answer(ticket, [this, failure](QNStockQuotationsListModel &, const Error &error) {
            m_storedListAwaitsQuotations = true;
            if (failure)
                failure(*this, error);
        }));
    m_read.attach(ticket, quotes);
}

// An empty code calls the failure at once, sends nothing and returns null. A missing success
// returns null without calling the failure. The caller attaches the returned task, since this
// method does not use m_read itself.
DataTask *QNOptionalStocksListModel::judgeStockWhetherSuspended(const QString &code, SuspensionSuccess success,
                                                                SuspensionFailure failure)
{
    if (QNValidator::isEmptyString(code)) {
        if (failure)
            failure(emptyStockCodeError(QStringLiteral("failed to judge whether the stock is suspended")));
        return nullptr;
    }
    if (!success)
        return nullptr;
    QPointer<QNOptionalStocksListModel> self(this);
    // The server is asked with the code stripped of its exchange name.
    const QVariantMap parameters{{QStringLiteral("code"), qn::stockCodeByTrimmingExchangeName(code)}};
    // The server answers with a bare number, no JSON object.
    DataTask *task = QNSessionManager::sharedHQSessionManager().dataTaskTakingAnyReply(
        "GET", QNRequestEffect::Reads, QStringLiteral("esp.php"), parameters, true,
        [self, success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            if (!self)
                return;
            // Not knowing is not the same as "trading normally": a failed question
            // leaves the caller's flag as it was.
            if (error) {
                if (failure)
                    failure(error);
                return;
            }
            const std::optional<int> answer = suspensionAnswer(object);
            if (!answer) {
                if (failure) {
                    failure(Error(QString::fromLatin1(kURLErrorDomain), URLErrorBadServerResponse,
                                  {{QString::fromLatin1(kLocalizedDescriptionKey),
                                    QStringLiteral("The suspension reply could not be read.")}}));
                }
                return;
            }
            // Any non-zero integer means suspended. Example: 0 gives false, and 3 gives true.
            success(*answer != 0);
        });
    task->resume();
    return task;
}

void QNOptionalStocksListModel::deleteOptionalStock(const QString &code, Success success, Failure failure)
{
    // A single delete is sent as a batch of one.
    deleteOptionalStocks(QStringList{code}, std::move(success), std::move(failure));
}

void QNOptionalStocksListModel::deleteOptionalStocks(const QStringList &codes, Success success, Failure failure)
{
    if (!checkLoginState(failure))
        return;
    // Each code is prefixed, and the results are joined with commas into one "code" parameter, so
    // two codes go out in a single request.
    QStringList prefixed;
    prefixed.reserve(codes.size());
    for (const QString &code : codes)
        prefixed << qn::stockCodeByPrefixedWithExchangeName(code);
    const QVariantMap parameters{{QStringLiteral("bus"), 1},
                                 {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()},
                                 {QStringLiteral("code"), prefixed.join(QLatin1Char(','))}};
    sendChange(Operation::Delete, QStringLiteral("mystock/dels"), parameters, std::move(success), std::move(failure));
}

void QNOptionalStocksListModel::addOptionalStock(const QString &code, Success success, Failure failure)
{
    if (!checkLoginState(failure))
        return;
    // Same shape as a delete. refusalOf also accepts the already-in-watchlist answer as success
    // here.
    const QVariantMap parameters{{QStringLiteral("bus"), 1},
                                 {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()},
                                 {QStringLiteral("code"), qn::stockCodeByPrefixedWithExchangeName(code)}};
    sendChange(Operation::Add, QStringLiteral("mystock/add"), parameters, std::move(success), std::move(failure));
}

// Matches when a stock's code contains the trimmed digits, ignoring case, and returns the first
// such stock in list order. A code that trims to nothing gives null.
QNStockItemPtr QNOptionalStocksListModel::stockForCode(const QString &code) const
{
    const QString digits = qn::stockCodeByTrimmingExchangeName(code);
    if (digits.isEmpty())
        return nullptr;
    for (const QNStockItemPtr &stock : m_optionalStocks) {
        if (stock->code().contains(digits, Qt::CaseInsensitive))
            return stock;
    }
    return nullptr;
}

// Unlike stockForCode, both sides are prefixed and must match exactly; the first equal stock is
// returned.
QNStockItemPtr QNOptionalStocksListModel::stockWithPrefixedCode(const QString &code) const
{
    if (code.isEmpty())
        return nullptr;
    const QString prefixed = qn::stockCodeByPrefixedWithExchangeName(code);
    for (const QNStockItemPtr &stock : m_optionalStocks) {
        if (qn::stockCodeByPrefixedWithExchangeName(stock->code()) == prefixed)
            return stock;
    }
    return nullptr;
}
