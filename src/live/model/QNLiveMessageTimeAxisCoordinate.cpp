/*
 * Builds time-axis coordinates from a message id and a timestamp, compares them, and formats the
 * timestamp as an "HH:mm" label. The label is cached in m_time when first asked for and cleared
 * whenever the timestamp changes, so it is recomputed only after a change.
 */
#include "live/model/QNLiveMessageTimeAxisCoordinate.h"

#include "core/foundation/DateHelpers.h"
#include "core/foundation/QNSharedInstanceManager.h"

#include <QDateTime>

QNLiveMessageTimeAxisCoordinate QNLiveMessageTimeAxisCoordinate::coordinateWithMessageId(const QString &messageId,
                                                                                       double timestamp)
{
    QNLiveMessageTimeAxisCoordinate coordinate;
    coordinate.setMessageId(messageId);
    coordinate.setTimestamp(timestamp);
    return coordinate;
}

QString QNLiveMessageTimeAxisCoordinate::time() const
{
    // An empty cache triggers formatting, and the shared formatter's format is set again on every
    // computation.
    if (m_time.isEmpty()) {
        // Other screens leave their own formats on the shared formatter.
        DateFormatter &formatter = QNSharedInstanceManager::sharedDateFormatter();
        formatter.setDateFormat(QStringLiteral("HH:mm"));
        m_time = formatter.stringFromDate(qn::dateWithTimeIntervalSince1970(m_timestamp));
    }
    return m_time;
}

void QNLiveMessageTimeAxisCoordinate::setTimestamp(double timestamp)
{
    m_timestamp = timestamp;
    m_time.clear();
}

bool QNLiveMessageTimeAxisCoordinate::isEqualToCoordinate(const QNLiveMessageTimeAxisCoordinate &other) const
{
    // Both the id and the timestamp must match exactly; the cached label plays no part.
    return m_messageId == other.m_messageId && m_timestamp == other.m_timestamp;
}

bool QNLiveMessageTimeAxisCoordinate::isEqual(const QVariant &object) const
{
    // A variant holding any other type, an empty one included, compares unequal.
    if (object.metaType() != QMetaType::fromType<QNLiveMessageTimeAxisCoordinate>())
        return false;
    return isEqualToCoordinate(object.value<QNLiveMessageTimeAxisCoordinate>());
}

QString QNLiveMessageTimeAxisCoordinate::description() const
{
    const auto orNull = [](const QString &text) { return text.isNull() ? QStringLiteral("(null)") : text; };
    return QStringLiteral("<QNLiveMessageTimeAxisCoordinate:0x%1 messageId = %2, timestamp = %3, time = %4>")
        .arg(QString::number(quintptr(this), 16), orNull(m_messageId), QString::asprintf("%lf", m_timestamp),
             orNull(m_time));
}
