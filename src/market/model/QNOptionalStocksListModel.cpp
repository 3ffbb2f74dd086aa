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

namespace {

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

Error emptyStockCodeError(const QString &status)
{
    return Error(QString::fromLatin1(kQNErrorDomain), kQNEmptyStockCodeErrorCode,
                 {{QStringLiteral("reason"), QStringLiteral("empty stock code")}, {QStringLiteral("status"), status}});
}

// The esp.php answer as an integer: a number, or the leading integer of a text;
// one no int holds is no answer.
std::optional<int> suspensionAnswer(const QJsonValue &reply)
{
    if (!reply.isDouble() && !reply.isString())
        return std::nullopt;
    const std::optional<qint64> answer = QNValidator::validInteger(reply, INT_MIN, INT_MAX);
    return answer ? std::optional<int>(int(*answer)) : std::nullopt;
}

} // namespace

QNOptionalStocksListModel::QNOptionalStocksListModel(QObject *parent)
    : QObject(parent)
{
}

QNOptionalStocksListModel::~QNOptionalStocksListModel() = default;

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

bool QNOptionalStocksListModel::checkLoginState(const Failure &failure)
{
    if (hasSession())
        return true;
    if (failure)
        failure(*this, qn::invalidLoginStateErrorWithUserInfo());
    return false;
}

bool QNOptionalStocksListModel::checkReadLoginState(const Failure &failure)
{
    if (hasSession())
        return true;
    // The read on its way would answer for a session that has ended.
    m_read.cancel();
    checkLoginState(failure);
    return false;
}

DataTask *QNOptionalStocksListModel::sendWatchlistRequest(Operation operation, const QString &path,
                                                          const QVariantMap &parameters, Success success,
                                                          Failure failure, LatestRequest::Ticket ticket)
{
    QPointer<QNOptionalStocksListModel> self(this);
    DataTask *task = QNSessionManager::sharedMYSTOCKSessionManager().dataTaskWithMethod(
        "GET", path, parameters, true,
        [self, operation, ticket, success, failure](const HTTPURLResponse &, const QJsonValue &object,
                                                    const Error &error) {
            if (!self)
                return;
            const bool read = operation == Operation::Read;
            // A superseded read's answer (or its cancellation) must not replace the
            // list or touch the login state.
            if (read && !self->m_read.isCurrent(ticket))
                return;
            const int failedCode = operation == Operation::Delete ? kQNOptionalStocksDeleteFailedErrorCode
                                                                  : kQNOptionalStocksRequestFailedErrorCode;
            // A failed read ends here, before its caller hears of it.
            const auto fail = [&self, read, ticket, &failure](const Error &reported) {
                if (read)
                    self->m_read.finish(ticket);
                if (failure)
                    failure(*self, reported);
            };
            if (error) {
                // No answer from the server says nothing about the session.
                fail(watchlistError(failedCode, nullptr, error));
                return;
            }
            const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
            const bool alreadyAdded =
                operation == Operation::Add && envelope.isEnvelope && envelope.code == kQNAlreadyInWatchlistReplyCode;
            if ((envelope.code == 1 && envelope.isEnvelope) || alreadyAdded) {
                if (read) {
                    self->m_optionalStocks = self->optionalStocksItemsFromResponse(envelope.data);
                    self->m_hasLoaded = true;
                }
                if (success)
                    success(*self);
                return;
            }
            if (!failure) {
                fail(Error());
                return;
            }
            if (read) {
                QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
                if (envelope.code == -1)
                    engine.setLoginState(QNLoginStateNotLoggedIn);
                else if (envelope.code == 0)
                    engine.setLoginState(QNLoginStateLoggedIn);
                fail(watchlistError(failedCode, &envelope, Error()));
                return;
            }
            if (envelope.code == -1) {
                fail(qn::invalidLoginStateErrorWithUserInfo());
                return;
            }
            fail(watchlistError(failedCode, &envelope, Error()));
        });
    task->resume();
    return task;
}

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

QNOptionalStocksListModel::Success QNOptionalStocksListModel::finishingRead(LatestRequest::Ticket ticket,
                                                                              Success success)
{
    return [ticket, success = std::move(success)](QNOptionalStocksListModel &model) {
        if (model.m_read.finish(ticket) && success)
            success(model);
    };
}

void QNOptionalStocksListModel::readOptionalStocks(LatestRequest::Ticket ticket, Success stored, Failure failure)
{
    const QVariantMap parameters{{QStringLiteral("bus"), 1},
                                 {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()},
                                 {QStringLiteral("busid"), 1}};
    m_read.attach(ticket, sendWatchlistRequest(Operation::Read, QStringLiteral("mystock/get"), parameters,
                                               std::move(stored), std::move(failure), ticket));
}

void QNOptionalStocksListModel::loadOptionalStocksOnSuccess(Success success, Failure failure)
{
    if (!checkReadLoginState(failure))
        return;
    const LatestRequest::Ticket ticket = m_read.begin();
    readOptionalStocks(ticket, finishingRead(ticket, std::move(success)), std::move(failure));
}

void QNOptionalStocksListModel::loadOptionalStocksWithQuotation(bool withQuotation, Success success, Failure failure)
{
    if (!withQuotation) {
        loadOptionalStocksOnSuccess(std::move(success), std::move(failure));
        return;
    }
    if (!checkReadLoginState(failure))
        return;
    if (!success)
        return;
    const LatestRequest::Ticket ticket = m_read.begin();
    readOptionalStocks(
        ticket,
        [ticket, success, failure](QNOptionalStocksListModel &model) { model.joinQuotations(ticket, success, failure); },
        failure);
}

void QNOptionalStocksListModel::joinQuotations(LatestRequest::Ticket ticket, Success success, Failure failure)
{
    QStringList codes;
    QSet<QString> seen;
    for (const QNStockItemPtr &stock : std::as_const(m_optionalStocks)) {
        if (!seen.contains(stock->code())) {
            seen.insert(stock->code());
            codes << stock->code();
        }
    }
    QPointer<QNOptionalStocksListModel> self(this);
    const Success finish = finishingRead(ticket, std::move(success));
    DataTask *quotes = quotationListModel().loadSimpleQuotations(
        codes,
        [self, ticket, finish](QNStockQuotationsListModel &quotations) {
            if (!self || !self->m_read.isCurrent(ticket))
                return;
            // Applied to the list as it is now: a caller may have edited it while
            // the quotes were on their way.
            QNStockItemList toCheck;
            for (const QNStockItemPtr &stock : std::as_const(self->m_optionalStocks)) {
                stock->setQuotation(quotations.quotationForStock(stock->code()));
                if (stock->quotation() && stock->quotation()->rulingPrice() == QLatin1String("0"))
                    toCheck << stock;
            }
            // One count per question plus one for this loop, so that answers that
            // come back at once cannot finish the cycle before every question is out.
            auto pending = std::make_shared<int>(int(toCheck.size()) + 1);
            const auto leave = [self, finish, pending] {
                if (--*pending == 0 && self)
                    finish(*self);
            };
            for (const QNStockItemPtr &stock : std::as_const(toCheck)) {
                DataTask *question = self->judgeStockWhetherSuspended(
                    stock->code(),
                    [self, ticket, stock, leave](bool suspended) {
                        if (self && self->m_read.isCurrent(ticket))
                            stock->setSuspend(suspended);
                        leave();
                    },
                    [leave](const Error &) { leave(); });
                self->m_read.attach(ticket, question);
            }
            leave();
        },
        [self, ticket, failure](QNStockQuotationsListModel &, const Error &error) {
            if (self && self->m_read.finish(ticket) && failure)
                failure(*self, error);
        });
    m_read.attach(ticket, quotes);
}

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
    const QVariantMap parameters{{QStringLiteral("code"), qn::stockCodeByTrimmingExchangeName(code)}};
    DataTask *task = QNSessionManager::sharedHQSessionManager().dataTaskWithMethod(
        "GET", QStringLiteral("esp.php"), parameters, true,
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
            success(*answer != 0);
        });
    task->resume();
    return task;
}

void QNOptionalStocksListModel::deleteOptionalStock(const QString &code, Success success, Failure failure)
{
    deleteOptionalStocks(QStringList{code}, std::move(success), std::move(failure));
}

void QNOptionalStocksListModel::deleteOptionalStocks(const QStringList &codes, Success success, Failure failure)
{
    if (!checkLoginState(failure))
        return;
    QStringList prefixed;
    prefixed.reserve(codes.size());
    for (const QString &code : codes)
        prefixed << qn::stockCodeByPrefixedWithExchangeName(code);
    const QVariantMap parameters{{QStringLiteral("bus"), 1},
                                 {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()},
                                 {QStringLiteral("code"), prefixed.join(QLatin1Char(','))}};
    sendWatchlistRequest(Operation::Delete, QStringLiteral("mystock/dels"), parameters, std::move(success),
                         std::move(failure));
}

void QNOptionalStocksListModel::addOptionalStock(const QString &code, Success success, Failure failure)
{
    if (!checkLoginState(failure))
        return;
    const QVariantMap parameters{{QStringLiteral("bus"), 1},
                                 {QStringLiteral("sid"), QNAuthManagementEngine::sharedEngine().sid()},
                                 {QStringLiteral("code"), qn::stockCodeByPrefixedWithExchangeName(code)}};
    sendWatchlistRequest(Operation::Add, QStringLiteral("mystock/add"), parameters, std::move(success),
                         std::move(failure));
}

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
