#pragma once

#include <QJsonValue>
#include <QString>

// The answer of a daily sign-in for points: the balance after it, the points it
// added and the count of sign-in days, each as text ("" when the reply lacks it).
class QNScoreItem
{
public:
    QNScoreItem() = default;
    // From the reply's "data"; anything but an object gives empty texts.
    explicit QNScoreItem(const QJsonValue &dictionary);

    QString score() const { return m_score; }
    QString addedScore() const { return m_addedScore; }
    QString signedDays() const { return m_signedDays; }

private:
    QString m_score;
    QString m_addedScore;
    QString m_signedDays;
};
