#pragma once

#include "core/services/QNAuthorFilteredModel.h"
#include "live/model/QNLiveMessageTimeAxisCoordinate.h"
#include "platform/net/LatestRequest.h"

#include <QJsonValue>
#include <QList>

// The day's time axis of the feed: one coordinate per message, ascending by
// time, loaded from the main application server ("index/getTimeLine") for the
// senders of the filter.
//
// The coordinates are kept as a typed list of values; the base model's
// QVariantList mirrors it after every change for code that only knows the base.
//
// Main thread only; callbacks run on the main thread, and not at all once the
// model is gone.
class QNLiveMessageTimeAxisModel : public QNAuthorFilteredModel
{
    Q_OBJECT
public:
    explicit QNLiveMessageTimeAxisModel(QObject *parent = nullptr);
    ~QNLiveMessageTimeAxisModel() override;

    const QList<QNLiveMessageTimeAxisCoordinate> &coordinates() const { return m_coordinates; }
    void setCoordinates(const QList<QNLiveMessageTimeAxisCoordinate> &coordinates);

    // Always sends, cancelling the load still under way: only the latest one's answer
    // counts, and a cancelled load calls nothing back. A change of the sender filter
    // cancels the load asked under the old one. The reply's "code" is not looked at:
    // a refusal without "data" gives an empty timeline. Without a success callback the
    // reply is dropped and the coordinates stay. The callbacks receive this model as a
    // QNBaseListModel.
    void loadOnSuccess(QNBaseListModel::Success success, QNBaseListModel::Failure failure = {}) override;
    bool isLoading() const { return m_load.isRunning(); }

    // The coordinates of a reply's "data" object (prefixed id → timestamp),
    // ascending by timestamp; anything else gives none.
    static QList<QNLiveMessageTimeAxisCoordinate> timeAxisFromResponse(const QJsonValue &response);

protected:
    void authorFilterChanged() override;

private:
    LatestRequest m_load;
    QList<QNLiveMessageTimeAxisCoordinate> m_coordinates;
    QJsonValue m_response = QJsonValue(QJsonValue::Undefined); // the reply the coordinates were read from
};
