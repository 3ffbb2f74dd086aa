/*
 * Builds and fills the three-column index strip. The constructor makes one Column per name and
 * code pair: a white container holding title, value and change labels, plus a tap recognizer that
 * hands the column's code to the stored block. setObject rewrites the value and change labels from
 * the item's three short quotes, colouring each column by comparing figure 0 with figure 1.
 * layoutSubviews places columns and labels again after every fill and every resize. The column
 * list is built once, and every later method walks it by index in the same order as indexCodes and
 * indexNames.
 */
#include "market/QNMarketIndexesView.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "core/foundation/QNValidator.h"
#include "market/model/QuotationNumbers.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Label.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewBackground.h"
#include "ui/GestureRecognizerHelpers.h"

#include <QJsonArray>
#include <QPointer>

namespace {

// Turns a Latin-1 hex literal into a colour through the shared helper; every fixed colour in this
// file goes through it.
QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }

// The figures keep every character: a wide one ("+305.88  +2.91%" once an index moves
// by a hundred points, in a Latin face wider than the one the strip was drawn for)
// is drawn smaller, down to this share of its size, rather than losing its end.
constexpr double kFigureMinimumScale = 0.6;

// Applied to the value and change labels only; the titles keep their size and are never shrunk.
void fitFigure(Label *label)
{
    label->setAdjustsFontSizeToFitWidth(true);
    label->setMinimumScaleFactor(kFigureMinimumScale);
    // Neighbouring columns' figures never run into each other.
    const int inset = qRound(W(3));
    label->setContentsMargins(inset, 0, inset, 0);
}

// Position `index` of a short quote as a number; missing or unreadable figures read 0.
float figure(const QJsonArray &quote, int index)
{
    // QJsonArray::at does not fail on an index past the end; it yields an undefined value, which
    // the validator and parser then read.
    return qn::quotationFloatValue(QNValidator::validString(quote.at(index)));
}

} // namespace

QStringList QNMarketIndexesView::indexCodes()
{
    // This order must match indexNames and the three quotes read in setObject, because column i
    // pairs entries at the same position.
    return {QString::fromLatin1(qn::kShanghaiCompositeIndexCode), QString::fromLatin1(qn::kShenzhenComponentIndexCode),
            QString::fromLatin1(qn::kGrowthEnterpriseIndexCode)};
}

QStringList QNMarketIndexesView::indexNames()
{
    return {QStringLiteral("上证指数"), QStringLiteral("深证指数"), QStringLiteral("创业指数")};
}

QNMarketIndexesView::QNMarketIndexesView(QWidget *parent)
    : QWidget(parent)
{
    const QStringList names = indexNames();
    const QStringList codes = indexCodes();
    // Each tap handler holds a guarded pointer, so a tap that comes after the strip is gone
    // reaches no block.
    QPointer<QNMarketIndexesView> self(this);
    for (int i = 0; i < names.size(); ++i) {
        Column column;
        column.container = makeFilledView(this, Qt::white);
        // The labels are children of the column's container, so their geometry in layoutSubviews
        // is in container coordinates.
        const auto makeLabel = [&column](const QString &text, const QFont &font, const QColor &color) {
            auto *label = new Label(text, column.container);
            label->setFont(font);
            label->setTextColor(color);
            label->setTextAlignment(Qt::AlignCenter);
            return label;
        };
        column.title = makeLabel(names.at(i), qn::pingFangSCMediumOrSystemFontOfSize(W(15)), hex("353535"));
        column.value = makeLabel(QStringLiteral("----"), qn::avenirNextDemiBoldFontOfSize(W(21)), hex("646464"));
        column.change = makeLabel(QStringLiteral("-- --"), qn::avenirNextDemiBoldFontOfSize(W(13)), hex("646464"));
        fitFigure(column.value);
        fitFigure(column.change);
        // Copied on every pass so that each handler reports its own column's code, not the one
        // from the loop's last pass.
        const QString code = codes.at(i);
        column.tap = qn::recognizerWithHandler<TapGestureRecognizer>(
            column.container, [self, code](GestureRecognizer *, GestureRecognizer::State, const QPointF &) {
                if (self && self->m_marketIndexBlock)
                    self->m_marketIndexBlock(code);
            });
        m_columns << column;
    }
    m_bottomLineView = makeFilledView(this, hex("dddddd"));
    // The widget may still have no size here; resizeEvent lays everything out again once it has
    // one.
    layoutSubviews();
}

QNMarketIndexesView::~QNMarketIndexesView() = default;

QColor QNMarketIndexesView::colorForIndex(float current, float previousClose)
{
    if (current < previousClose)
        return hex("37ba4a");
    if (current > previousClose)
        return hex("ed3232");
    return hex("646464");
}

void QNMarketIndexesView::setObject(const QNOptionalStocksIndexItem &object)
{
    m_object = object;
    // Quote i feeds column i. The loop runs over the columns, and the constructor builds three of
    // them, one per quote.
    const QList<QJsonValue> quotes{object.s_sh000001(), object.s_sz399001(), object.s_sz399006()};
    for (int i = 0; i < m_columns.size(); ++i) {
        const QJsonArray quote = QNValidator::validArray(quotes.at(i));
        // Positions 0 to 3 are read as current, previous close, change and percent. The colour
        // never looks at the signs of positions 2 and 3.
        const float current = figure(quote, 0);
        const float change = figure(quote, 2);
        const float percent = figure(quote, 3);
        const QColor color = colorForIndex(current, figure(quote, 1));
        Column &column = m_columns[i];
        column.value->setText(QString::asprintf("%.2f", double(current)));
        column.value->setTextColor(color);
        // The %+ forces a sign and %% gives a literal percent, so a change of 2.5 and 0.08 percent
        // reads "+2.50  +0.08%".
        column.change->setText(QString::asprintf("%+.2f  %+.2f%%", double(change), double(percent)));
        column.change->setTextColor(color);
    }
    // Label heights come from sizeThatFits, so the positions are worked out again once the new
    // text is in.
    layoutSubviews();
}

// Each of these accessors builds a fresh list with one part from every column, in column order.
QList<QWidget *> QNMarketIndexesView::containerViews() const
{
    QList<QWidget *> views;
    for (const Column &c : m_columns)
        views << c.container;
    return views;
}

QList<Label *> QNMarketIndexesView::titleLabels() const
{
    QList<Label *> labels;
    for (const Column &c : m_columns)
        labels << c.title;
    return labels;
}

QList<Label *> QNMarketIndexesView::marketIndexLabels() const
{
    QList<Label *> labels;
    for (const Column &c : m_columns)
        labels << c.value;
    return labels;
}

QList<Label *> QNMarketIndexesView::marketIndexChangeLabels() const
{
    QList<Label *> labels;
    for (const Column &c : m_columns)
        labels << c.change;
    return labels;
}

QList<TapGestureRecognizer *> QNMarketIndexesView::tapGestureRecognizers() const
{
    QList<TapGestureRecognizer *> taps;
    for (const Column &c : m_columns)
        taps << c.tap;
    return taps;
}

void QNMarketIndexesView::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void QNMarketIndexesView::layoutSubviews()
{
    const double width = this->width();
    const double third = width / 3;
    // The middle column is centred; the outer ones take what is left on either side.
    const double middleLeft = (width - third) / 2;
    const QList<QRectF> frames{QRectF(0, 0, middleLeft, height()), QRectF(middleLeft, 0, third, height()),
                               QRectF(middleLeft + third, 0, width - middleLeft - third, height())};
    for (int i = 0; i < m_columns.size(); ++i) {
        Column &column = m_columns[i];
        column.container->setGeometry(pixelAlignedRect(frames.at(i)));
        // Read back after pixel alignment, so the labels span the rounded container width.
        const double columnWidth = column.container->width();
        double top = H(19);
        // Stacks title, value and change from H(19) down, each at its fitted height, with an H(2)
        // gap between them.
        for (Label *label : {column.title, column.value, column.change}) {
            const double textHeight = label->sizeThatFits().height();
            label->setGeometry(pixelAlignedRect(QRectF(0, top, columnWidth, textHeight)));
            top += textHeight + H(2);
        }
    }
    // A hairline thinner than a pixel would vanish.
    m_bottomLineView->setGeometry(0, height() - 1, qRound(width), 1);
    // The containers span the strip's full height, so the line is raised to be drawn above them.
    m_bottomLineView->raise();
}
