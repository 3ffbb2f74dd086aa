#pragma once

#include "market/model/QNStockItem.h"

#include <QColor>
#include <QTimeZone>
#include <QWidget>

class Label;
class QNStampInfoView;

// The quote area at the top of the stock detail screen: a white panel with the
// latest price, the change and change ratio beside it and the time of the last
// update under it, then a grid of six stamps (open, last close, high, low, volume
// in lots of 100 shares, turnover in units of 10,000 yuan: the quotation server sends
// it in tens of yuan, hence the division by 1000).
//
// setStockItem() rewrites every text from a record's quotation and colours price
// and change by the direction of the rounded change ratio: red up, green down, grey
// flat. A missing record or quotation, or unreadable figures, read as 0. The view
// keeps no reference to the record.
//
// The update time is the moment of the last fill in Beijing time, whatever time
// zone the machine is in, as its "(北京)" label promises.
class QNStockSummaryView : public QWidget
{
    Q_OBJECT
public:
    static constexpr char kUpdatedTimeFormat[] = "yyyy-MM-dd HH:mm:ss (北京)";

    explicit QNStockSummaryView(QWidget *parent = nullptr);
    ~QNStockSummaryView() override;

    void setStockItem(const QNStockItemPtr &stockItem);

    // Each made on first access.
    Label *rulingPriceLabel();
    Label *changeAmountLabel();
    Label *changeRatioLabel();
    Label *updatedTimeLabel();
    QWidget *topContatinerView();
    QNStampInfoView *openingPriceLabel();
    QNStampInfoView *lastClosingPriceLabel();
    QNStampInfoView *highestPriceLabel();
    QNStampInfoView *lowestPriceLabel();
    QNStampInfoView *handVolumeLabel();
    QNStampInfoView *moneyVolumeLabel();

    // The six stamps in grid order (first row, then second).
    QList<QNStampInfoView *> stampViews();

    // "ed3232" for a rise, "37ba4a" for a fall, "646464" otherwise.
    static QColor directionColor(float roundedChangeRatio);
    static QTimeZone beijingTimeZone();

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Label *makeLabel(Label *&slot, QWidget *parent);
    QNStampInfoView *makeStamp(QNStampInfoView *&slot, const QString &title);

    Label *m_rulingPriceLabel = nullptr;
    Label *m_changeAmountLabel = nullptr;
    Label *m_changeRatioLabel = nullptr;
    Label *m_updatedTimeLabel = nullptr;
    QWidget *m_topContatinerView = nullptr;
    QNStampInfoView *m_openingPriceLabel = nullptr;
    QNStampInfoView *m_lastClosingPriceLabel = nullptr;
    QNStampInfoView *m_highestPriceLabel = nullptr;
    QNStampInfoView *m_lowestPriceLabel = nullptr;
    QNStampInfoView *m_handVolumeLabel = nullptr;
    QNStampInfoView *m_moneyVolumeLabel = nullptr;
};
