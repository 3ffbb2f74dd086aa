/*
 * Fills and lays out the quote panel and the six-stamp grid of a stock's detail screen. Every part
 * is made lazily by its accessor: makeLabel and makeStamp create a child into the member slot they
 * are handed, and the first call to any accessor, from setStockItem or from layoutSubviews, builds
 * it. setStockItem writes each text and colour, then lays out again so that sizes follow the new
 * texts. resizeEvent repeats the layout whenever the width or height changes.
 */
#include "market/QNStockSummaryView.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "core/foundation/QNSharedInstanceManager.h"
#include "market/QNStampInfoView.h"
#include "market/model/QuotationNumbers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewBackground.h"

#include <QDateTime>
#include <QResizeEvent>

namespace {

QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }

// Formats a quotation field as a price with two decimals, after qn::priceRaisedToCents; a value of
// 10.5 coming out of it prints as "10.50".
QString priceText(const QString &field)
{
    return QString::asprintf("%.2f", double(qn::priceRaisedToCents(qn::quotationFloatValue(field))));
}


} // namespace

QNStockSummaryView::QNStockSummaryView(QWidget *parent)
    : QWidget(parent)
{
}

QNStockSummaryView::~QNStockSummaryView() = default;

// The slot is a reference to the member pointer, so creating the label here also stores it. show()
// is needed because a child added to a widget that is already visible stays hidden otherwise.
Label *QNStockSummaryView::makeLabel(Label *&slot, QWidget *parent)
{
    if (!slot) {
        slot = new Label(parent);
        slot->show();
    }
    return slot;
}

Label *QNStockSummaryView::rulingPriceLabel()
{
    if (!m_rulingPriceLabel) {
        // The four labels are parented to the white top panel, not to this view, so they move with
        // it.
        makeLabel(m_rulingPriceLabel, topContatinerView());
        m_rulingPriceLabel->setFont(qn::avenirNextMediumFontOfSize(W(47)));
        m_rulingPriceLabel->setTextAlignment(Qt::AlignCenter);
    }
    return m_rulingPriceLabel;
}

Label *QNStockSummaryView::changeAmountLabel()
{
    if (!m_changeAmountLabel) {
        makeLabel(m_changeAmountLabel, topContatinerView());
        m_changeAmountLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return m_changeAmountLabel;
}

Label *QNStockSummaryView::changeRatioLabel()
{
    if (!m_changeRatioLabel) {
        makeLabel(m_changeRatioLabel, topContatinerView());
        m_changeRatioLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return m_changeRatioLabel;
}

Label *QNStockSummaryView::updatedTimeLabel()
{
    if (!m_updatedTimeLabel) {
        makeLabel(m_updatedTimeLabel, topContatinerView());
        m_updatedTimeLabel->setFont(qn::pingFangSCMediumOrSystemFontOfSize(W(11)));
        m_updatedTimeLabel->setTextColor(hex("626262"));
        m_updatedTimeLabel->setTextAlignment(Qt::AlignCenter);
    }
    return m_updatedTimeLabel;
}

QWidget *QNStockSummaryView::topContatinerView()
{
    if (!m_topContatinerView) {
        m_topContatinerView = new QWidget(this);
        setViewBackgroundColor(m_topContatinerView, Qt::white);
        m_topContatinerView->show();
    }
    return m_topContatinerView;
}

// Stamps are children of this view itself and sit below the panel on the grey background.
QNStampInfoView *QNStockSummaryView::makeStamp(QNStampInfoView *&slot, const QString &title)
{
    if (!slot) {
        slot = new QNStampInfoView(this);
        slot->setTitle(title);
        setViewBackgroundColor(slot, Qt::white);
        slot->show();
    }
    return slot;
}

QNStampInfoView *QNStockSummaryView::openingPriceLabel() { return makeStamp(m_openingPriceLabel, QStringLiteral("今开")); }
QNStampInfoView *QNStockSummaryView::lastClosingPriceLabel() { return makeStamp(m_lastClosingPriceLabel, QStringLiteral("昨收")); }
QNStampInfoView *QNStockSummaryView::highestPriceLabel() { return makeStamp(m_highestPriceLabel, QStringLiteral("最高价")); }
QNStampInfoView *QNStockSummaryView::lowestPriceLabel() { return makeStamp(m_lowestPriceLabel, QStringLiteral("最低价")); }
QNStampInfoView *QNStockSummaryView::handVolumeLabel() { return makeStamp(m_handVolumeLabel, QStringLiteral("成交量(手)")); }
QNStampInfoView *QNStockSummaryView::moneyVolumeLabel() { return makeStamp(m_moneyVolumeLabel, QStringLiteral("成交额")); }

QList<QNStampInfoView *> QNStockSummaryView::stampViews()
{
    // The order sets the grid position in layoutSubviews: the first three make the top row, the
    // last three the bottom row.
    return {openingPriceLabel(), lastClosingPriceLabel(), highestPriceLabel(),
            lowestPriceLabel(),  handVolumeLabel(),       moneyVolumeLabel()};
}

// Only the sign counts: a ratio that rounded to 0.00 is neither above nor below zero and gets the
// grey.
QColor QNStockSummaryView::directionColor(float roundedChangeRatio)
{
    if (roundedChangeRatio > 0)
        return hex("ed3232");
    if (roundedChangeRatio < 0)
        return hex("37ba4a");
    return hex("646464");
}

QTimeZone QNStockSummaryView::beijingTimeZone()
{
    const QTimeZone shanghai(QByteArrayLiteral("Asia/Shanghai"));
    // China keeps one offset all year; without a zone database that offset serves.
    return shanghai.isValid() ? shanghai : QTimeZone(8 * 3600);
}

void QNStockSummaryView::setStockItem(const QNStockItemPtr &stockItem)
{
    const QNStockQuotationPtr quotation = stockItem ? stockItem->quotation() : nullptr;
    // Takes a pointer to a QNStockQuotation getter and calls it on the quotation, or gives an
    // empty string when there is no quotation, so a missing record needs no branch at each field.
    const auto field = [&quotation](QString (QNStockQuotation::*getter)() const) {
        return quotation ? ((*quotation).*getter)() : QString();
    };
    const bool suspended = stockItem && stockItem->isSuspend();

    // The one rounded ratio drives the colour, the "+" on the amount and the ratio text, so all
    // three always agree.
    const float ratio = qn::changeRatioRoundedToTwoDecimals(qn::quotationFloatValue(field(&QNStockQuotation::changeRatio)));
    const QColor color = directionColor(ratio);

    // A suspended stock shows "停牌" in place of a price, but its colour still follows the ratio.
    rulingPriceLabel()->setText(suspended ? QStringLiteral("停牌") : priceText(field(&QNStockQuotation::rulingPrice)));
    rulingPriceLabel()->setTextColor(color);

    const TextStyle changeStyle = TextStyle::withFont(qn::avenirNextDemiBoldFontOfSize(W(13)), color);
    const QString amount = priceText(field(&QNStockQuotation::changeAmount));
    // The sign follows the rounded ratio: a negative amount brings its own minus.
    changeAmountLabel()->setAttributedText(AttributedString(ratio > 0 ? QStringLiteral("+") + amount : amount, changeStyle));
    // "%+" always prints a sign: 1.23 gives "+1.23%", -0.5 gives "-0.50%", and 0 gives "+0.00%".
    changeRatioLabel()->setAttributedText(AttributedString(QString::asprintf("%+.2f%%", double(ratio)), changeStyle));

    DateFormatter &formatter = QNSharedInstanceManager::sharedDateFormatter();
    const std::optional<QTimeZone> previousZone = formatter.timeZone();
    formatter.setDateFormat(QString::fromUtf8(kUpdatedTimeFormat));
    formatter.setTimeZone(beijingTimeZone());
    updatedTimeLabel()->setText(formatter.stringFromDate(QDateTime::currentDateTime()));
    // The formatter is shared: its other users keep the machine's own time.
    formatter.setTimeZone(previousZone);

    const TextStyle stampStyle = TextStyle::withFont(qn::avenirNextDemiBoldFontOfSize(W(14)), hex("353535"));
    const auto stamp = [&stampStyle](QNStampInfoView *view, const QString &text) {
        view->setContent(AttributedString(text, stampStyle));
    };
    stamp(openingPriceLabel(), priceText(field(&QNStockQuotation::openingPrice)));
    stamp(lastClosingPriceLabel(), priceText(field(&QNStockQuotation::lastClosingPrice)));
    stamp(highestPriceLabel(), priceText(field(&QNStockQuotation::highestPrice)));
    stamp(lowestPriceLabel(), priceText(field(&QNStockQuotation::lowestPrice)));
    // Integer division: 12,345 shares show as "123", and the part below 100 is dropped.
    stamp(handVolumeLabel(), QString::number(qn::quotationInteger64Value(field(&QNStockQuotation::shareVolume)) / 100));
    // 1,234,567 in the server's unit shows as "1234万"; the remainder below 1000 is dropped.
    stamp(moneyVolumeLabel(),
          QString::number(qn::quotationInteger64Value(field(&QNStockQuotation::moneyVulume)) / 1000) + QStringLiteral("万"));

    setViewBackgroundColor(this, hex("dddddd"));
    // The price label's width comes from its text, so the frames are worked out again after each
    // fill.
    layoutSubviews();
}

void QNStockSummaryView::layoutSubviews()
{
    const double w = width();
    const double h = height();
    // The panel is a fixed H(95) tall; the stamp grid shares out whatever height is left below it.
    const double panelHeight = H(95);
    topContatinerView()->setGeometry(pixelAlignedRect(QRectF(0, 0, w, panelHeight)));

    Label *price = rulingPriceLabel();
    // The width fits the price text, so a longer price pushes the change labels further right.
    const QRectF priceFrame(W(19), H(15), price->sizeThatFits().width(), H(52));
    price->setGeometry(pixelAlignedRect(priceFrame));

    Label *time = updatedTimeLabel();
    const QSize timeSize = time->sizeThatFits();
    time->setGeometry(pixelAlignedRect(QRectF(W(19), priceFrame.bottom() + H(3), timeSize.width(), timeSize.height())));

    Label *ratio = changeRatioLabel();
    const double changeWidth = W(100);
    const double ratioHeight = ratio->sizeThatFits(qRound(changeWidth)).height();
    // The ratio's bottom edge is held at H(36) above the panel's bottom, whatever the text height;
    // the amount is then stacked directly on top of it.
    const QRectF ratioFrame(priceFrame.right() + W(21), panelHeight - H(36) - ratioHeight, changeWidth, ratioHeight);
    ratio->setGeometry(pixelAlignedRect(ratioFrame));

    Label *amount = changeAmountLabel();
    const double amountHeight = amount->sizeThatFits(qRound(changeWidth)).height();
    amount->setGeometry(pixelAlignedRect(QRectF(ratioFrame.left(), ratioFrame.top() - amountHeight, changeWidth, amountHeight)));

    // Two rows of three with 1-point gaps, through which the grey background shows as lines.
    const double cellWidth = (w - W(1)) / 3;
    const double cellHeight = (h - panelHeight - H(1.5)) / 2;
    const QList<QNStampInfoView *> stamps = stampViews();
    for (int i = 0; i < stamps.size(); ++i) {
        // Index to cell: i = 4 (volume) gives column 1, row 1, the middle of the bottom row.
        const int column = i % 3;
        const int row = i / 3;
        // Row 0 begins 1 point below the panel and row 1 begins 1 point below row 0, which leaves
        // the grey background showing between them.
        stamps.at(i)->setGeometry(pixelAlignedRect(
            QRectF(column * (cellWidth + 1), panelHeight + (row + 1) + row * cellHeight, cellWidth, cellHeight)));
    }
}

void QNStockSummaryView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Layout reads width() and height(), so each resize places the grid again; the first resize
    // also creates any part not yet accessed.
    layoutSubviews();
}
