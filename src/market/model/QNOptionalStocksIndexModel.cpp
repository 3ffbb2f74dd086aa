/*
 * Sends the one index request and, on a good reply, replaces both the stored item and the
 * one-element `items` list before calling back. Each request is tied to a LatestRequest ticket, so
 * only the newest load's answer is applied.
 */
#include "market/model/QNOptionalStocksIndexModel.h"

#include "core/net/QNSessionManager.h"

QString QNOptionalStocksIndexModel::indexCodesParameter()
{
    return QStringLiteral("s_sh000001,s_sz399001,s_sz399006");
}

QNOptionalStocksIndexModel::QNOptionalStocksIndexModel(QObject *parent)
    : QNBaseListModel(parent)
{
}

QNOptionalStocksIndexModel::~QNOptionalStocksIndexModel() = default;

void QNOptionalStocksIndexModel::loadOnSuccess(Success success, Failure failure)
{
    // Beginning a load supersedes any earlier one still on its way.
    const LatestRequest::Ticket ticket = m_load.begin();
    // Unlike the stock quotes, no "f": the server's default answer is the object form.
    const QVariantMap parameters{{QStringLiteral("l"), indexCodesParameter()}};
    DataTask *task = QNSessionManager::sharedHQSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("q.php"), parameters, true,
        m_load.answer(ticket, [this, success, failure](const HTTPURLResponse &, const QJsonValue &object,
                                                       const Error &error) {
            // A transport error is passed on as it is; an error page gets a bad-server-response
            // error instead.
            if (error || !object.isObject()) {
                if (failure) {
                    failure(*this, error ? error
                                         : Error(QString::fromLatin1(kURLErrorDomain), URLErrorBadServerResponse,
                                                 {{QString::fromLatin1(kLocalizedDescriptionKey),
                                                   QStringLiteral("The index quotes could not be read.")}}));
                }
                return;
            }
            if (!success)
                return;
            // Stored only when a success callback exists; otherwise the reply is dropped.
            m_optionalStocksIndexItem = QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(object);
            m_hasLoaded = true;
            m_items = {QVariant::fromValue(m_optionalStocksIndexItem)};
            success(*this);
        }));
    // Attached so the next begin() can cancel this task.
    m_load.attach(ticket, task);
    task->resume();
}
