/*
 * Draws the grey column-title band of the watchlist. The constructor makes the three labels with
 * one shared style, gives the band a starting size, and lays it out. Every resize, and every
 * change of the editing flag, places the labels again. The columns are fractions of a 375-wide
 * band, so they line up with the rows drawn by QNOptionalStocksTableViewCell.
 */
#include "market/QNOptionalStocksSectionHeaderView.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Label.h"
#include "platform/ui/ViewBackground.h"

QNOptionalStocksSectionHeaderView::QNOptionalStocksSectionHeaderView(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
    setViewBackgroundColor(this, qn::colorWithHexString(QStringLiteral("efefef")));

    // Each label is vertically centred; only the horizontal alignment differs, left for the name
    // and right for the two number columns.
    const auto makeLabel = [this](const QString &text, Qt::Alignment alignment) {
        auto *label = new Label(text, this);
        label->setFont(qn::pingFangSCOrSystemFontOfSize(W(15)));
        label->setTextColor(qn::colorWithHexString(QStringLiteral("5f5f5f")));
        label->setTextAlignment(alignment | Qt::AlignVCenter);
        return label;
    };
    m_nameLabel = makeLabel(QStringLiteral("股票名称"), Qt::AlignLeft);
    m_priceLabel = makeLabel(QStringLiteral("现价"), Qt::AlignRight);
    m_changeRatioLabel = makeLabel(QStringLiteral("今日涨幅"), Qt::AlignRight);
    // The starting size gives the labels a layout before the table sets the real width.
    resize(375, 35);
    layoutSubviews();
}

QNOptionalStocksSectionHeaderView::~QNOptionalStocksSectionHeaderView() = default;

void QNOptionalStocksSectionHeaderView::setEditing(bool editing)
{
    // The flag is stored and the labels are placed again, but the placement does not read it, so
    // the titles stay where they are in edit mode.
    m_editing = editing;
    layoutSubviews();
}

void QNOptionalStocksSectionHeaderView::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void QNOptionalStocksSectionHeaderView::layoutSubviews()
{
    const double width = this->width();
    const auto place = [this](Label *label, double left, double labelWidth) {
        const double textHeight = label->sizeThatFits().height();
        // Each label is only as tall as its text and is centred vertically in the band.
        label->setGeometry(pixelAlignedRect(QRectF(left, (height() - textHeight) / 2, labelWidth, textHeight)));
    };
    // The widths scale with the band: at width 375 the name column is 86 wide and the price column
    // 61; at width 750 they are 172 and 122. The price column's right edge sits W(135) from the
    // right, and the change column's sits W(15) from the right.
    place(m_nameLabel, W(15), width * 86 / 375);
    const double priceWidth = width * 61 / 375;
    place(m_priceLabel, width - W(135) - priceWidth, priceWidth);
    const double changeWidth = width * 86 / 375;
    place(m_changeRatioLabel, width - W(15) - changeWidth, changeWidth);
}
