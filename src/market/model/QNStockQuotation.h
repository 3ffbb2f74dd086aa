#pragma once

#include <QMetaType>
#include <QString>
#include <QStringList>
#include <memory>

// The quotation of one stock, built from one positional array of the quotation
// server's "q.php" reply. Every field is text exactly as the array held it (a
// number already turned into its decimal text); readers convert it themselves
// (see QuotationNumbers.h). An absent field is a null QString, which is not the
// same as an empty text: the short form leaves every field after the first four
// absent.
//
// Array positions: 0 current price, 1 previous close, 2 change, 3 change in
// percent, 4 open, 5 high, 6 low, 7 best bid, 8 best ask, 9 volume (shares),
// 10 turnover, 11-15 bid prices, 16-20 bid volumes, 21-25 ask prices, 26-30 ask
// volumes. Arrays of 31 elements or more are the full form; shorter ones fill
// only positions 0 to 3.
//
// Records are not changed once built; owners share them as QNStockQuotationPtr.
class QNStockQuotation
{
public:
    QNStockQuotation() = default;

    // A record for `code` (kept unchanged) from one quote array.
    static QNStockQuotation quotationWithCode(const QString &code, const QStringList &info);

    // The full form fills positions 4 to 30 from this many elements on.
    static constexpr int kFullFormLength = 31;

    // "<QNStockQuotation:0x… code = … name = … lastClosingPrice = … …>" for logs.
    QString description() const;

#define QN_QUOTATION_FIELD(getter, setter)                                                                             \
public:                                                                                                                \
    QString getter() const { return m_##getter; }                                                                      \
    void setter(const QString &value) { m_##getter = value; }                                                          \
                                                                                                                       \
private:                                                                                                               \
    QString m_##getter;

    QN_QUOTATION_FIELD(code, setCode)
    QN_QUOTATION_FIELD(name, setName)
    QN_QUOTATION_FIELD(rulingPrice, setRulingPrice)
    QN_QUOTATION_FIELD(lastClosingPrice, setLastClosingPrice)
    QN_QUOTATION_FIELD(changeAmount, setChangeAmount)
    QN_QUOTATION_FIELD(changeRatio, setChangeRatio)
    QN_QUOTATION_FIELD(openingPrice, setOpeningPrice)
    QN_QUOTATION_FIELD(highestPrice, setHighestPrice)
    QN_QUOTATION_FIELD(lowestPrice, setLowestPrice)
    QN_QUOTATION_FIELD(shareVolume, setShareVolume)
    // Spelled so: the screens know the turnover by this name.
    QN_QUOTATION_FIELD(moneyVulume, setMoneyVulume)
    QN_QUOTATION_FIELD(buyingPrice, setBuyingPrice)
    QN_QUOTATION_FIELD(applicationToBuyFirstPrice, setApplicationToBuyFirstPrice)
    QN_QUOTATION_FIELD(applicationToBuySecondPrice, setApplicationToBuySecondPrice)
    QN_QUOTATION_FIELD(applicationToBuyThirdPrice, setApplicationToBuyThirdPrice)
    QN_QUOTATION_FIELD(applicationToBuyFourthPrice, setApplicationToBuyFourthPrice)
    QN_QUOTATION_FIELD(applicationToBuyFifthPrice, setApplicationToBuyFifthPrice)
    QN_QUOTATION_FIELD(applicationToBuyFirstVolume, setApplicationToBuyFirstVolume)
    QN_QUOTATION_FIELD(applicationToBuySecondVolume, setApplicationToBuySecondVolume)
    QN_QUOTATION_FIELD(applicationToBuyThirdVolume, setApplicationToBuyThirdVolume)
    QN_QUOTATION_FIELD(applicationToBuyFourthVolume, setApplicationToBuyFourthVolume)
    QN_QUOTATION_FIELD(applicationToBuyFifthVolume, setApplicationToBuyFifthVolume)
    QN_QUOTATION_FIELD(sellingPrice, setSellingPrice)
    QN_QUOTATION_FIELD(applicationToSellFirstPrice, setApplicationToSellFirstPrice)
    QN_QUOTATION_FIELD(applicationToSellSecondPrice, setApplicationToSellSecondPrice)
    QN_QUOTATION_FIELD(applicationToSellThirdPrice, setApplicationToSellThirdPrice)
    QN_QUOTATION_FIELD(applicationToSellFourthPrice, setApplicationToSellFourthPrice)
    QN_QUOTATION_FIELD(applicationToSellFifthPrice, setApplicationToSellFifthPrice)
    QN_QUOTATION_FIELD(applicationToSellFirstVolume, setApplicationToSellFirstVolume)
    QN_QUOTATION_FIELD(applicationToSellSecondVolume, setApplicationToSellSecondVolume)
    QN_QUOTATION_FIELD(applicationToSellThirdVolume, setApplicationToSellThirdVolume)
    QN_QUOTATION_FIELD(applicationToSellFourthVolume, setApplicationToSellFourthVolume)
    QN_QUOTATION_FIELD(applicationToSellFifthVolume, setApplicationToSellFifthVolume)

#undef QN_QUOTATION_FIELD
};

using QNStockQuotationPtr = std::shared_ptr<const QNStockQuotation>;
Q_DECLARE_METATYPE(QNStockQuotationPtr)
