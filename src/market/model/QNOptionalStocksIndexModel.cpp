#include "market/model/QNOptionalStocksIndexModel.h"

#include "core/net/QNSessionManager.h"

#include <QPointer>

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
    QPointer<QNOptionalStocksIndexModel> self(this);
    const LatestRequest::Ticket ticket = m_load.begin();
    // Unlike the stock quotes, no "f": the server's default answer is the object form.
    const QVariantMap parameters{{QStringLiteral("l"), indexCodesParameter()}};
    DataTask *task = QNSessionManager::sharedHQSessionManager().dataTaskWithMethod(
        "GET", QStringLiteral("q.php"), parameters, true,
        [self, ticket, success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            if (!self || !self->m_load.finish(ticket))
                return;
            if (error || !object.isObject()) {
                if (failure) {
                    failure(*self, error ? error
                                         : Error(QString::fromLatin1(kURLErrorDomain), URLErrorBadServerResponse,
                                                 {{QString::fromLatin1(kLocalizedDescriptionKey),
                                                   QStringLiteral("The index quotes could not be read.")}}));
                }
                return;
            }
            if (!success)
                return;
            self->m_optionalStocksIndexItem = QNOptionalStocksIndexItem::optionalStocksIndexItemWithDictionary(object);
            self->m_hasLoaded = true;
            self->m_items = {QVariant::fromValue(self->m_optionalStocksIndexItem)};
            success(*self);
        });
    m_load.attach(ticket, task);
    task->resume();
}
