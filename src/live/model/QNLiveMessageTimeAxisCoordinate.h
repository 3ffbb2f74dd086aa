#pragma once

#include <QHashFunctions>
#include <QMetaType>
#include <QString>
#include <QVariant>

// One point of the feed's time axis: a message id behind a one-letter prefix
// ("n" for an editor's message, "q" for a question of the user), its publication
// time, and that time as local "HH:mm" text, formatted once and kept until the
// timestamp changes.
//
// Equal means the same id and exactly the same timestamp; the hash is the id's
// alone, so a coordinate made from a push (timestamp 0) hashes like the
// timeline's point of the same message while not being equal to it.
class QNLiveMessageTimeAxisCoordinate
{
public:
    QNLiveMessageTimeAxisCoordinate() = default;

    static QNLiveMessageTimeAxisCoordinate coordinateWithMessageId(const QString &messageId, double timestamp);

    // The timestamp as local "HH:mm" (the shared date formatter).
    QString time() const;

    QString messageId() const { return m_messageId; }
    // Keeps the cached time: it belongs to the timestamp, not to the id.
    void setMessageId(const QString &messageId) { m_messageId = messageId; }
    // Seconds since 1970-01-01 00:00 UTC; 0 for a coordinate made from a push.
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double timestamp);

    bool isEqualToCoordinate(const QNLiveMessageTimeAxisCoordinate &other) const;
    // False for anything that doesn't hold a coordinate.
    bool isEqual(const QVariant &object) const;
    size_t hash() const { return qHash(m_messageId); }

    QString description() const;

    friend bool operator==(const QNLiveMessageTimeAxisCoordinate &a, const QNLiveMessageTimeAxisCoordinate &b)
    {
        return a.isEqualToCoordinate(b);
    }
    friend bool operator!=(const QNLiveMessageTimeAxisCoordinate &a, const QNLiveMessageTimeAxisCoordinate &b)
    {
        return !a.isEqualToCoordinate(b);
    }

private:
    QString m_messageId;
    double m_timestamp = 0;
    mutable QString m_time;
};

inline size_t qHash(const QNLiveMessageTimeAxisCoordinate &coordinate, size_t seed = 0)
{
    return qHash(coordinate.messageId(), seed);
}

Q_DECLARE_METATYPE(QNLiveMessageTimeAxisCoordinate)
