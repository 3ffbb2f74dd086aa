#pragma once

#include <QJsonValue>
#include <QMetaType>
#include <QString>

// The short quotes of the three market indexes, each kept exactly as the
// quotation server sent it under "s_sh000001", "s_sz399001" and "s_sz399006"
// (positions 0 current value, 1 previous close, 2 change, 3 change in percent). A
// key missing from the reply leaves its value undefined; values are not checked,
// so readers take them through QNValidator.
class QNOptionalStocksIndexItem
{
public:
    // `dictionary` is the decoded "q.php" reply; anything but an object gives an
    // item with all three values undefined.
    static QNOptionalStocksIndexItem optionalStocksIndexItemWithDictionary(const QJsonValue &dictionary);

    QString description() const;

    QJsonValue s_sh000001() const { return m_sh000001; }
    void setS_sh000001(const QJsonValue &value) { m_sh000001 = value; }
    QJsonValue s_sz399001() const { return m_sz399001; }
    void setS_sz399001(const QJsonValue &value) { m_sz399001 = value; }
    QJsonValue s_sz399006() const { return m_sz399006; }
    void setS_sz399006(const QJsonValue &value) { m_sz399006 = value; }

private:
    QJsonValue m_sh000001 = QJsonValue(QJsonValue::Undefined);
    QJsonValue m_sz399001 = QJsonValue(QJsonValue::Undefined);
    QJsonValue m_sz399006 = QJsonValue(QJsonValue::Undefined);
};

Q_DECLARE_METATYPE(QNOptionalStocksIndexItem)
