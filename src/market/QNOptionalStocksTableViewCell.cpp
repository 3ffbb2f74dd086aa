/*
 * Draws one watchlist row: the stock's name, its price and a rounded change badge, with a check
 * box shown only in edit mode. setObject fills the texts and chooses one direction colour for both
 * the price and the badge. resetLayout places everything from the content view's size, and runs
 * after new data, a change of edit mode and each resize. The check box state lives in
 * m_markedSelected; a tap flips it and reports it through the mark-select callback, and
 * prepareForReuse clears it.
 */
#include "market/QNOptionalStocksTableViewCell.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "market/QNStockSummaryView.h"
#include "market/model/QuotationNumbers.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QPainter>
#include <QPainterPath>

namespace {

// Short form of the project's hex-colour helper for Latin-1 literals.
QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }

// The change badge: white text on a rounded patch of the direction's colour.
class BadgeLabel : public Label
{
public:
    using Label::Label;

    // The colour is kept as the label's background colour, so that paintEvent can read it back.
    void setBadgeColor(const QColor &color)
    {
        setBackgroundColor(color);
        // The patch is painted rounded below, not filled square.
        setAutoFillBackground(false);
        update();
    }

protected:
    // The patch is painted first and the label's own painting draws the text on top of it.
    void paintEvent(QPaintEvent *event) override
    {
        {
            // The painter lives in its own scope, so it is finished before Label::paintEvent
            // paints on the same widget.
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            // The corner radius is a tenth of the height: a badge 30 tall gets a radius of 3.
            const qreal radius = height() * 0.1;
            QPainterPath path;
            path.addRoundedRect(QRectF(rect()), radius, radius);
            p.fillPath(path, backgroundColor());
        }
        Label::paintEvent(event);
    }
};

} // namespace

QNOptionalStocksTableViewCell::QNOptionalStocksTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
    QWidget *content = contentView();

    m_nameLabel = new Label(QStringLiteral("----"), content);
    m_nameLabel->setTextColor(hex("353535"));
    m_nameLabel->setFont(qn::pingFangSCMediumOrSystemFontOfSize(W(18)));
    m_nameLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_priceLabel = new Label(QStringLiteral("---"), content);
    m_priceLabel->setTextColor(hex("353535"));
    m_priceLabel->setFont(qn::avenirNextDemiBoldFontOfSize(W(18)));
    m_priceLabel->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *badge = new BadgeLabel(QStringLiteral("---"), content);
    badge->setTextColor(Qt::white);
    badge->setBadgeColor(hex("949494"));
    badge->setFont(qn::avenirNextDemiBoldFontOfSize(W(16)));
    badge->setTextAlignment(Qt::AlignCenter);
    m_changeRatioLabel = badge;

    m_checkBoxButton = new Button(content);
    m_checkBoxButton->setObjectName(QStringLiteral("checkBoxButton"));
    m_checkBoxButton->setBackgroundImage(Images::named(QStringLiteral("optional_choose_box")), Button::Normal);
    m_checkBoxButton->setBackgroundImage(Images::named(QStringLiteral("optional_choose_selected")), Button::Selected);
    m_checkBoxButton->hide();
    connect(m_checkBoxButton, &Button::touchUpInside, this, &QNOptionalStocksTableViewCell::checkBoxButtonTouched);

    // A starting height of 50 gives the labels a layout before the table sizes the cell.
    resize(width(), 50);
    resetLayout();
}

QNOptionalStocksTableViewCell::~QNOptionalStocksTableViewCell() = default;

void QNOptionalStocksTableViewCell::setObject(const QNStockItemPtr &object)
{
    m_object = object;
    // A null object clears the name. The price and badge are then built from an empty quotation
    // string.
    m_nameLabel->setText(object ? object->name() : QString());

    const QNStockQuotationPtr quotation = object ? object->quotation() : nullptr;
    // The ratio is rounded before the colour is chosen, so the colour matches the printed figure.
    // For example, 1.234 becomes 1.23, prints "+1.23%" and takes the colour for 1.23.
    const float ratio = qn::changeRatioRoundedToTwoDecimals(
        qn::quotationFloatValue(quotation ? quotation->changeRatio() : QString()));
    const QColor color = QNStockSummaryView::directionColor(ratio);

    // The price is printed as it stands; "%.2f" alone decides its last digit.
    m_priceLabel->setText(
        QString::asprintf("%.2f", qn::quotationDoubleValue(quotation ? quotation->rulingPrice() : QString())));
    m_priceLabel->setTextColor(color);

    auto *badge = static_cast<BadgeLabel *>(m_changeRatioLabel);
    // A suspended stock shows "停牌" in place of the ratio. The badge keeps the colour chosen from
    // the ratio.
    badge->setText(object && object->isSuspend() ? QStringLiteral("停牌")
                                                 : QString::asprintf("%+.2f%%", double(ratio)));
    badge->setBadgeColor(color);
    // The layout runs again because the price label's width depends on its new text.
    resetLayout();
}

void QNOptionalStocksTableViewCell::setEditingStock(bool editingStock)
{
    // Setting the same mode again skips the relayout.
    if (m_editingStock == editingStock)
        return;
    m_editingStock = editingStock;
    resetLayout();
}

void QNOptionalStocksTableViewCell::setMarkedSelected(bool markedSelected)
{
    // Setting the mark from outside does not call the mark-select callback; only a tap on the
    // check box does.
    m_markedSelected = markedSelected;
    m_checkBoxButton->setSelected(markedSelected);
}

void QNOptionalStocksTableViewCell::performCheckCheckBox()
{
    if (m_didMarkSelectBlock)
        m_didMarkSelectBlock(this, m_markedSelected);
}

void QNOptionalStocksTableViewCell::checkBoxButtonTouched()
{
    // The new state is the opposite of what the box shows now; it is stored and shown first, and
    // then reported.
    setMarkedSelected(!m_checkBoxButton->isSelected());
    performCheckCheckBox();
}

void QNOptionalStocksTableViewCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // A reused cell starts unchecked; the table must set the mark again for the row it now shows.
    m_checkBoxButton->setSelected(false);
    m_markedSelected = false;
}

void QNOptionalStocksTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    resetLayout();
}

void QNOptionalStocksTableViewCell::resetLayout()
{
    const QWidget *content = contentView();
    const double width = content->width();
    const double height = content->height();

    // In edit mode the check box takes the left edge, a W(15) square centred vertically, and the
    // name moves from W(15) to W(41).
    m_checkBoxButton->setVisible(m_editingStock);
    if (m_editingStock) {
        const double side = W(15);
        m_checkBoxButton->setGeometry(pixelAlignedRect(QRectF(W(15), (height - side) / 2, side, side)));
    }
    const double nameLeft = m_editingStock ? W(41) : W(15);
    m_nameLabel->setGeometry(pixelAlignedRect(QRectF(nameLeft, 0, width * 86 / 375, height)));

    // Prices of four figures and more need more than the column: the label grows to
    // the left rather than cutting digits off.
    const double priceWidth = qMax(width * 61 / 375, double(m_priceLabel->sizeThatFits().width()));
    // At width 375 the price column is 61 wide. A 70-wide price gets a 70-wide label whose left
    // edge moves 9 further left, while its right edge stays W(135) from the right.
    m_priceLabel->setGeometry(pixelAlignedRect(QRectF(width - W(135) - priceWidth, 0, priceWidth, height)));

    // The badge is 85/375 of the width and 60% of the height, centred vertically: in a row 50 tall
    // it is 30 tall and starts at y 10.
    const double badgeWidth = width * 85 / 375;
    const double badgeHeight = height * 0.6;
    m_changeRatioLabel->setGeometry(
        pixelAlignedRect(QRectF(width - W(15) - badgeWidth, (height - badgeHeight) / 2, badgeWidth, badgeHeight)));
}
