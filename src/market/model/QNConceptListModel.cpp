#include "market/model/QNConceptListModel.h"

#include "core/foundation/QNValidator.h"
#include "core/net/QNSessionManager.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QPointer>

QNConceptListModel::QNConceptListModel(QObject *parent)
    : QNBaseListModel(parent)
{
}

QNConceptListModel::~QNConceptListModel() = default;

QNConceptItemList QNConceptListModel::conceptItemsFromResponse(const QJsonValue &list)
{
    const QJsonArray elements = QNValidator::validArray(list);
    QNConceptItemList concepts;
    concepts.reserve(elements.size());
    for (const QJsonValue &element : elements) {
        if (element.isObject())
            concepts << QNConceptItem::conceptWithDictionary(element);
    }
    return concepts;
}

void QNConceptListModel::loadOnSuccess(Success success, Failure failure)
{
    QPointer<QNConceptListModel> self(this);
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QStringLiteral("bk/get"), QVariantMap(),
        [self, success, failure](const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            if (!self)
                return;
            if (error) {
                if (failure)
                    failure(*self, error);
                return;
            }
            if (!success)
                return;
            const QJsonObject data =
                QNValidator::validDictionary(QNValidator::validDictionary(object).value(QStringLiteral("data")));
            self->m_historyConcepts = conceptItemsFromResponse(data.value(QStringLiteral("his")));
            self->m_todayConcepts = conceptItemsFromResponse(data.value(QStringLiteral("now")));
            self->m_hasLoaded = true;
            self->m_items = {QVariant::fromValue(self->m_todayConcepts), QVariant::fromValue(self->m_historyConcepts)};
            success(*self);
        });
    task->resume();
}
