#include "market/model/QNOptionalStocksActionModel.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/QNValidator.h"
#include "core/net/InvalidLoginState.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/net/QNSessionManager.h"
#include "market/model/QNOptionalStocksListModel.h"
#include "market/model/StockCodeHelpers.h"

#include <QPointer>


QNOptionalStocksActionModel::QNOptionalStocksActionModel(QObject *parent)
    : QObject(parent)
{
}

QNOptionalStocksActionModel::~QNOptionalStocksActionModel() = default;

void QNOptionalStocksActionModel::addOptionalStock(const QString &code, Success success, Failure failure)
{
    if (QNValidator::isEmptyString(code)) {
        if (failure) {
            failure(Error(QString::fromLatin1(kQNErrorDomain), kQNEmptyStockCodeErrorCode,
                          {{QStringLiteral("reason"), QStringLiteral("empty stock code")},
                           {QStringLiteral("status"), QStringLiteral("failed to add optional stock")}}));
        }
        return;
    }
    const QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    if (engine.loginState() != QNLoginStateLoggedIn || engine.sid().isEmpty()) {
        if (failure)
            failure(qn::invalidLoginStateErrorWithUserInfo());
        return;
    }
    // The watchlist server finds the account by "sid", as in its other calls; the
    // session header alone does not name it there.
    const QVariantMap parameters{{QStringLiteral("code"), qn::stockCodeByPrefixedWithExchangeName(code)},
                                 {QStringLiteral("bus"), 1},
                                 {QStringLiteral("sid"), engine.sid()}};
    QPointer<QNOptionalStocksActionModel> self(this);
    DataTask *task = QNSessionManager::sharedMYSTOCKSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Changes, QStringLiteral("mystock/add"), parameters, true,
        [self, success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            QNOptionalStocksListModel::noteWatchlistChangeAnswered();
            // Gone with its screen: whatever the callbacks would touch is gone too.
            if (!self)
                return;
            // The row has already shown the stock as added; a refusal must reach it
            // so that it can take that back.
            const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(object);
            // 2 is the server's answer for a stock the watchlist holds already (added
            // elsewhere, or before the rows were marked): what the user asked for holds.
            const bool alreadyAdded =
                !error && envelope.isEnvelope && envelope.code == kQNAlreadyInWatchlistReplyCode;
            if ((!error && envelope.isSuccess()) || alreadyAdded) {
                if (success)
                    success();
                return;
            }
            if (!failure)
                return;
            if (!error && envelope.code == -1) {
                failure(qn::invalidLoginStateErrorWithUserInfo());
                return;
            }
            Error refused(QString::fromLatin1(kQNErrorDomain), kQNOptionalStocksRequestFailedErrorCode);
            if (error) {
                refused.setUnderlyingError(error);
            } else {
                refused.userInfo.insert(QStringLiteral("code"), envelope.code);
                if (!envelope.msg.isEmpty())
                    refused.userInfo.insert(QStringLiteral("msg"), envelope.msg);
            }
            failure(refused);
        });
    task->resume();
}
