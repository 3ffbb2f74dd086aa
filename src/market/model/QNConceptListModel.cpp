/*
 * Turns the "bk/get" reply into today's and the earlier concept lists. loadOnSuccess takes a
 * ticket from LatestRequest, wraps the reply handler with it, attaches the task and only then
 * starts it. The handler fills both lists, sets the loaded flag and rebuilds m_items, in that
 * order, before it calls success.
 */
#include "market/model/QNConceptListModel.h"

#include "core/foundation/QNValidator.h"
#include "core/net/QNSessionManager.h"

#include <QJsonArray>
#include <QJsonObject>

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
        // Elements that are not objects are skipped, so a list of [1, {...}] yields one concept.
        if (element.isObject())
            concepts << QNConceptItem::conceptWithDictionary(element);
    }
    return concepts;
}

void QNConceptListModel::loadOnSuccess(Success success, Failure failure)
{
    const LatestRequest::Ticket ticket = m_load.begin();
    // The handler passed to the task is wrapped by m_load.answer, which ties it to this ticket.
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("bk/get"), QVariantMap(),
        m_load.answer(ticket, [this, success, failure](const HTTPURLResponse &, const QJsonValue &object,
                                                       const Error &error) {
            if (error) {
                if (failure)
                    failure(*this, error);
                return;
            }
            // With no success callback the reply is never parsed, so neither the lists nor the
            // loaded flag change.
            if (!success)
                return;
            const QJsonObject data =
                QNValidator::validDictionary(QNValidator::validDictionary(object).value(QStringLiteral("data")));
            m_historyConcepts = conceptItemsFromResponse(data.value(QStringLiteral("his")));
            m_todayConcepts = conceptItemsFromResponse(data.value(QStringLiteral("now")));
            m_hasLoaded = true;
            // Today's list goes first in m_items, so it takes index 0 and the earlier list index
            // 1.
            m_items = {QVariant::fromValue(m_todayConcepts), QVariant::fromValue(m_historyConcepts)};
            success(*this);
        }));
    // The task is attached before resume() so that a later load can cancel it from the start.
    m_load.attach(ticket, task);
    task->resume();
}
