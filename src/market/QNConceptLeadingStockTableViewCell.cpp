#include "market/QNConceptLeadingStockTableViewCell.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "market/QNStockSummaryView.h"
#include "market/model/QuotationNumbers.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/AttributedString.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "ui/ButtonHelpers.h"

#include <QPainter>

#include <cmath>

namespace {

QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }

// Price and change keep every character: a limit move ("+10.00%") is wider than its
// column in the Latin face the desktop has, so the figure is drawn smaller, down to
// this share of its size.
constexpr double kFigureMinimumScale = 0.7;

Label *fittingFigure(Label *label)
{
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(kFigureMinimumScale);
    // A figure that fills its column still keeps clear of the next one.
    const int inset = qRound(W(2));
    label->setContentsMargins(inset, 0, inset, 0);
    return label;
}

// The rank in a circle with a thin grey ring, the same size whatever the text. A rank
// of two or three digits is drawn smaller, so that it stays inside the ring.
class RankBadgeLabel : public Label
{
public:
    using Label::Label;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(hex("7a7a7a"), 1.0));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        const QString rank = text();
        if (rank.isEmpty())
            return;
        // Inside the ring's inner edge: the glyphs' own box must fit the circle.
        const qreal inner = qMin(width(), height()) / 2.0 - 1.0;
        QFont font = this->font();
        QRectF box = QFontMetricsF(font).tightBoundingRect(rank);
        for (int pixels = font.pixelSize(); pixels > 1 && std::hypot(box.width(), box.height()) / 2.0 > inner;) {
            font.setPixelSize(--pixels);
            box = QFontMetricsF(font).tightBoundingRect(rank);
        }
        painter.setFont(font);
        painter.setPen(textColor());
        const QPointF centre = QRectF(rect()).center();
        painter.drawText(centre - box.center(), rank);
    }
};

} // namespace

QNConceptLeadingStockTableViewCell::QNConceptLeadingStockTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
}

QNConceptLeadingStockTableViewCell::~QNConceptLeadingStockTableViewCell() = default;

QString QNConceptLeadingStockTableViewCell::priceText(const QString &rulingPrice)
{
    return QString::asprintf("%.2f", double(qn::priceRoundedToCents(qn::quotationFloatValue(rulingPrice))));
}

QString QNConceptLeadingStockTableViewCell::changeRatioText(const QString &changeRatio)
{
    return QString::asprintf("%+.2f%%",
                             double(qn::changeRatioRoundedToTwoDecimals(qn::quotationFloatValue(changeRatio))));
}

// MARK: - Parts made on first access

Label *QNConceptLeadingStockTableViewCell::columnLabel(QPointer<Label> &label)
{
    if (!label) {
        label = new Label(contentView());
        label->setFont(qn::avenirNextFontOfSize(W(15)));
        label->setTextAlignment(Qt::AlignCenter);
        label->show();
    }
    return label;
}

Label *QNConceptLeadingStockTableViewCell::rankLabel()
{
    if (!m_rankLabel) {
        m_rankLabel = new RankBadgeLabel(contentView());
        m_rankLabel->setFont(qn::avenirLightFontOfSize(W(14)));
        m_rankLabel->setTextColor(hex("353535"));
        m_rankLabel->setTextAlignment(Qt::AlignCenter);
        m_rankLabel->show();
    }
    return m_rankLabel;
}

Label *QNConceptLeadingStockTableViewCell::nameLabel()
{
    const bool made = !m_nameLabel;
    Label *label = columnLabel(m_nameLabel);
    if (made)
        label->setTextColor(hex("353535"));
    return label;
}

Label *QNConceptLeadingStockTableViewCell::rulePriceLabel()
{
    const bool made = !m_rulePriceLabel;
    Label *label = columnLabel(m_rulePriceLabel);
    return made ? fittingFigure(label) : label;
}

Label *QNConceptLeadingStockTableViewCell::changeRatioLabel()
{
    const bool made = !m_changeRatioLabel;
    Label *label = columnLabel(m_changeRatioLabel);
    return made ? fittingFigure(label) : label;
}

Label *QNConceptLeadingStockTableViewCell::addedIndicatorLabel()
{
    const bool made = !m_addedIndicatorLabel;
    Label *label = columnLabel(m_addedIndicatorLabel);
    if (made) {
        label->setText(QStringLiteral("已添加"));
        label->setTextColor(hex("7a7a7a"));
    }
    return label;
}

Button *QNConceptLeadingStockTableViewCell::addButton()
{
    if (!m_addButton) {
        m_addButton = new Button(contentView());
        m_addImage = Images::named(QStringLiteral("concept_add"));
        m_fadedAddImage = Images::faded(m_addImage, 0.3);
        m_addButton->setBackgroundImage(m_additionUnderWay ? m_fadedAddImage : m_addImage);
        qn::setEnlargeEdge(m_addButton, 20, 20, 20, 20);
        connect(m_addButton, &Button::touchUpInside, this, &QNConceptLeadingStockTableViewCell::addButtonTouched);
        m_addButton->show();
    }
    return m_addButton;
}

// MARK: - Showing a record

void QNConceptLeadingStockTableViewCell::setObject(const QNConceptLeadingStockItemPtr &object)
{
    m_object = object;
    rankLabel()->setText(object ? object->rank() : QString());
    nameLabel()->setText(object ? object->name() : QString());

    const QNStockQuotationPtr quotation = object ? object->quotation() : nullptr;
    const QString rulingPrice = quotation ? quotation->rulingPrice() : QString();
    const QString changeRatio = quotation ? quotation->changeRatio() : QString();
    const float rounded = qn::changeRatioRoundedToTwoDecimals(qn::quotationFloatValue(changeRatio));
    // Price and change share the colour of the change's direction.
    const TextStyle style = TextStyle::withFont(qn::avenirNextDemiBoldFontOfSize(W(16)),
                                                QNStockSummaryView::directionColor(rounded));
    rulePriceLabel()->setAttributedText(AttributedString(priceText(rulingPrice), style));
    rulePriceLabel()->setTextColor(style.color);
    changeRatioLabel()->setAttributedText(AttributedString(changeRatioText(changeRatio), style));
    changeRatioLabel()->setTextColor(style.color);

    const bool added = object && object->hasAdded();
    addButton()->setVisible(!added);
    addedIndicatorLabel()->setVisible(added);
}

void QNConceptLeadingStockTableViewCell::setAdditionUnderWay(bool underWay)
{
    m_additionUnderWay = underWay;
    Button *button = addButton();
    button->setBackgroundImage(underWay ? m_fadedAddImage : m_addImage);
}

void QNConceptLeadingStockTableViewCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    m_addAction = nullptr;
    setAdditionUnderWay(false);
    rulePriceLabel()->setText(QStringLiteral("00.00"));
    changeRatioLabel()->setText(QStringLiteral("+00.00%"));
}

void QNConceptLeadingStockTableViewCell::addButtonTouched()
{
    if (m_addAction)
        m_addAction(m_object);
}

// MARK: - Layout

void QNConceptLeadingStockTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void QNConceptLeadingStockTableViewCell::layoutSubviews()
{
    setContentBackgroundColor(hex("f8f8f8"));
    const double height = contentView()->height();
    // Columns stand under the header's captions: each a fixed gap right of the one before.
    const double badge = W(14);
    const QRectF rank(W(34.5) - badge / 2, (height - badge) / 2, badge, badge);
    const QRectF name(rank.right() + W(24), 0, W(65), height);
    const QRectF price(name.right() + W(20.5), 0, W(53), height);
    const QRectF change(price.right() + W(28), 0, W(69), height);
    const double addSide = W(13);
    const QRectF add(change.right() + W(38.5), (height - addSide) / 2, addSide, addSide);
    const QRectF added(change.right() + W(22.5), 0, W(45), height);

    rankLabel()->setGeometry(pixelAlignedRect(rank));
    nameLabel()->setGeometry(pixelAlignedRect(name));
    // Prices of four digits are wider than their column: the label takes in the gaps
    // on both sides (it stays centred under its caption) rather than cut the text.
    const double spill = qMin(W(20.5), W(28));
    rulePriceLabel()->setGeometry(pixelAlignedRect(price.adjusted(-spill, 0, spill, 0)));
    changeRatioLabel()->setGeometry(pixelAlignedRect(change));
    addButton()->setGeometry(pixelAlignedRect(add));
    addedIndicatorLabel()->setGeometry(pixelAlignedRect(added));
}
