/*
 * Lays out the leading-stocks header: five grey captions in one row, left to right, and a
 * one-pixel line along the bottom. Each caption and the line are made by their accessors on first
 * call, so layoutSubviews can call them in any order and creates whatever is missing. Positions
 * come from fixed scaled gaps and widths, never from the header's own width.
 */
#include "market/QNConceptLeadingStocksTableViewHeaderFooterView.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Label.h"

QNConceptLeadingStocksTableViewHeaderFooterView::QNConceptLeadingStocksTableViewHeaderFooterView(
    const QString &reuseIdentifier, QWidget *parent)
    : TableViewHeaderFooterView(reuseIdentifier, parent)
{
}

Label *QNConceptLeadingStocksTableViewHeaderFooterView::captionLabel(QPointer<Label> &label, const QString &text)
{
    // The text is set only on creation; a later call with other text returns the existing label
    // with its old text.
    if (!label) {
        label = new Label(text, contentView());
        label->setFont(qn::avenirNextFontOfSize(W(15)));
        label->setTextColor(qn::colorWithHexString(QStringLiteral("7a7a7a")));
        label->setTextAlignment(Qt::AlignCenter);
        label->show();
    }
    return label;
}

Label *QNConceptLeadingStocksTableViewHeaderFooterView::rankLabel()
{
    return captionLabel(m_rankLabel, QStringLiteral("龙头"));
}

Label *QNConceptLeadingStocksTableViewHeaderFooterView::nameLabel()
{
    return captionLabel(m_nameLabel, QStringLiteral("股票名称"));
}

Label *QNConceptLeadingStocksTableViewHeaderFooterView::rulePriceLabel()
{
    return captionLabel(m_rulePriceLabel, QStringLiteral("现价"));
}

Label *QNConceptLeadingStocksTableViewHeaderFooterView::increaseLabel()
{
    return captionLabel(m_increaseLabel, QStringLiteral("今日涨幅"));
}

Label *QNConceptLeadingStocksTableViewHeaderFooterView::operationLabel()
{
    return captionLabel(m_operationLabel, QStringLiteral("操作"));
}

QWidget *QNConceptLeadingStocksTableViewHeaderFooterView::bottomLineView()
{
    if (!m_bottomLineView) {
        m_bottomLineView = new QWidget(contentView());
        QPalette pal = m_bottomLineView->palette();
        pal.setColor(QPalette::Window, qn::colorWithHexString(QStringLiteral("dddddd")));
        m_bottomLineView->setPalette(pal);
        m_bottomLineView->setAutoFillBackground(true);
        m_bottomLineView->show();
    }
    return m_bottomLineView;
}

void QNConceptLeadingStocksTableViewHeaderFooterView::layoutSubviews()
{
    // Each caption stands a fixed gap right of the one before, as wide as its column.
    struct Column {
        Label *label;
        double gap;
        double width;
    };
    // x accumulates gap then width, so the rank caption starts at W(18) and the name caption at
    // W(18) + W(33) + W(16).
    const Column columns[] = {
        {rankLabel(), W(18), W(33)},      {nameLabel(), W(16), W(61)},       {rulePriceLabel(), W(22.5), W(53)},
        {increaseLabel(), W(28), W(69)}, {operationLabel(), W(25.5), W(39)},
    };
    const double height = contentView()->height();
    double x = 0;
    for (const Column &column : columns) {
        // Measured at the column's rounded width, so a caption that wraps gets a taller box, still
        // centred vertically in the header.
        const double textHeight = column.label->sizeThatFits(qRound(column.width)).height();
        x += column.gap;
        // Pixel alignment keeps caption edges crisp when the scaled values fall between pixels.
        column.label->setGeometry(pixelAlignedRect(QRectF(x, (height - textHeight) / 2, column.width, textHeight)));
        x += column.width;
    }
    // The half-point hairline takes one whole pixel: thinner would vanish.
    bottomLineView()->setGeometry(0, qRound(height) - 1, contentView()->width(), 1);
}
