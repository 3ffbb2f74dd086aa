/*
 * Loads the day's timeline for the current sender filter and turns the reply's "data" object into
 * coordinates sorted by time. loadOnSuccess sends the request under a LatestRequest ticket, so
 * only the newest answer reaches its callbacks. timeAxisFromResponse parses the reply, and
 * setCoordinates stores the typed list and rebuilds the base model's variant list from it.
 * m_response remembers which reply the current coordinates came from, so an identical reply leaves
 * them untouched.
 */
#include "live/model/QNLiveMessageTimeAxisModel.h"

#include "core/foundation/QNValidator.h"
#include "core/net/QNSessionManager.h"

#include <algorithm>

QNLiveMessageTimeAxisModel::QNLiveMessageTimeAxisModel(QObject *parent)
    : QNAuthorFilteredModel(parent)
{
}

QNLiveMessageTimeAxisModel::~QNLiveMessageTimeAxisModel() = default;

void QNLiveMessageTimeAxisModel::setCoordinates(const QList<QNLiveMessageTimeAxisCoordinate> &coordinates)
{
    m_coordinates = coordinates;
    // Coordinates set here came from no reply, so the next load rebuilds from its answer even when
    // that answer equals the previous one.
    m_response = QJsonValue(QJsonValue::Undefined);
    m_items.clear();
    m_items.reserve(m_coordinates.size());
    for (const QNLiveMessageTimeAxisCoordinate &coordinate : m_coordinates)
        m_items.append(QVariant::fromValue(coordinate));
}

QList<QNLiveMessageTimeAxisCoordinate> QNLiveMessageTimeAxisModel::timeAxisFromResponse(const QJsonValue &response)
{
    // A reply that isn't an object, or has no object under "data", gives an empty object and so an
    // empty list.
    const QJsonObject data = QNValidator::validDictionary(QNValidator::validDictionary(response).value(QStringLiteral("data")));
    QList<QNLiveMessageTimeAxisCoordinate> coordinates;
    coordinates.reserve(data.size());
    for (auto it = data.constBegin(); it != data.constEnd(); ++it)
        coordinates.append(QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(it.key(), QNValidator::validTimestamp(it.value()).value_or(0)));
    // Stable, so messages with equal timestamps keep the order in which the object's keys were
    // iterated.
    std::stable_sort(coordinates.begin(), coordinates.end(),
                     [](const QNLiveMessageTimeAxisCoordinate &a, const QNLiveMessageTimeAxisCoordinate &b) {
                         return a.timestamp() < b.timestamp();
                     });
    return coordinates;
}

void QNLiveMessageTimeAxisModel::authorFilterChanged()
{
    // Its points would be those of the senders switched off meanwhile; the load asked
    // for under the new filter brings the timeline.
    m_load.cancel();
}

void QNLiveMessageTimeAxisModel::loadOnSuccess(QNBaseListModel::Success success, QNBaseListModel::Failure failure)
{
    // Unlike the live lists ("4" for no sender) the timeline takes the filter
    // value itself.
    const QVariantMap parameters{{QStringLiteral("type"), int(authorFilter())}, {QStringLiteral("from"), QStringLiteral("1")}};
    // Beginning a new ticket supersedes the load still under way; answer() lets only the latest
    // ticket's reply through.
    const LatestRequest::Ticket ticket = m_load.begin();
    DataTask *task = QNSessionManager::sharedWWWSessionManager().dataTaskWithMethod(
        "GET", QNRequestEffect::Reads, QStringLiteral("index/getTimeLine"), parameters,
        m_load.answer(ticket, [this, success = std::move(success), failure = std::move(failure)](
                                  const HTTPURLResponse &, const QJsonValue &object, const Error &error) {
            if (error) {
                if (failure)
                    failure(*this, error);
                return;
            }
            if (!success)
                return;
            // Most polls bring the timeline of the poll before: the coordinates stand.
            if (m_response.isUndefined() || object != m_response) {
                setCoordinates(timeAxisFromResponse(object));
                // Set only after setCoordinates, because setCoordinates resets it.
                m_response = object;
            }
            success(*this);
        }));
    // Attached so that a later begin() or cancel() can stop this task.
    m_load.attach(ticket, task);
    task->resume();
}
