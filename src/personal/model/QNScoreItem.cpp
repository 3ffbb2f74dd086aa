/*
 * Fills the three score texts from the sign-in reply's data, each key going through the same
 * validator so they share one rule for odd values.
 */
#include "personal/model/QNScoreItem.h"

#include "core/foundation/QNValidator.h"

#include <QJsonObject>

QNScoreItem::QNScoreItem(const QJsonValue &dictionary)
{
    const QJsonObject data = QNValidator::validDictionary(dictionary);
    m_score = QNValidator::validString(data.value(QStringLiteral("score")));
    m_addedScore = QNValidator::validString(data.value(QStringLiteral("add_score")));
    m_signedDays = QNValidator::validString(data.value(QStringLiteral("sign_days")));
}
