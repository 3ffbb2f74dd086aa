/*
 * Builds one search-result row: a name label and an add button. setObject sets the button's state
 * from the watchlist handed in earlier through setOptionalStocks. Two pixmaps are prepared once,
 * the add image and a faded copy. The under-way flag picks between them, while an added stock
 * shows no image at all. A button tap forwards the row's item to the owner's block.
 */
#include "market/QNOptionalAddStockTableViewCell.h"

#include "core/foundation/ColorHelpers.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"


namespace {
constexpr int kMaximumNameWidth = 200;
}

QNOptionalAddStockTableViewCell::QNOptionalAddStockTableViewCell(const QString &reuseIdentifier, QWidget *parent)
    : TableViewCell(reuseIdentifier, parent)
{
    m_nameLabel = new Label(QStringLiteral("----"), contentView());
    m_nameLabel->setFont(Fonts::systemFontOfSize(14));
    m_nameLabel->setTextColor(qn::colorWithHexString(QStringLiteral("353535")));
    m_nameLabel->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    m_addImage = Images::named(QStringLiteral("concept_add"));
    // The faded copy is made once here, so toggling the under-way flag only swaps pixmaps.
    m_fadedAddImage = Images::faded(m_addImage, 0.3);
    m_addButton = new Button(contentView());
    m_addButton->setObjectName(QStringLiteral("addButton"));
    m_addButton->setImage(m_addImage, Button::Normal);
    const QColor titleColor = qn::colorWithHexString(QStringLiteral("7a7a7a"));
    m_addButton->setTitleColor(titleColor, Button::Normal);
    // The Selected state gets the same colour, so the "已添加" text looks the same in either state.
    m_addButton->setTitleColor(titleColor, Button::Selected);
    m_addButton->setTitleFont(Fonts::systemFontOfSize(13));
    m_addButton->setContentAlignment(Qt::AlignHCenter);
    connect(m_addButton, &Button::touchUpInside, this, &QNOptionalAddStockTableViewCell::addButtonTouched);

    // Gives the row its 43-pixel height before any table sizes it, so the first layout already has
    // a height to centre in.
    resize(width(), 43);
    layoutSubviews();
}

QNOptionalAddStockTableViewCell::~QNOptionalAddStockTableViewCell() = default;

bool QNOptionalAddStockTableViewCell::isCodeInStocks(const QString &code, const QNStockItemList &stocks)
{
    // Both sides go through the same prefixing helper before comparing; null entries in the list
    // are skipped.
    const QString wanted = qn::stockCodeByPrefixedWithExchangeName(code);
    for (const QNStockItemPtr &stock : stocks) {
        if (stock && qn::stockCodeByPrefixedWithExchangeName(stock->code()) == wanted)
            return true;
    }
    return false;
}

void QNOptionalAddStockTableViewCell::setObject(const QNOptionalAddStocksItem &object)
{
    m_object = object;
    QString exchange;
    const QString bare = qn::stockCodeByTrimmingExchangeName(object.code(), &exchange);
    m_nameLabel->setText(QStringLiteral("%1 (%2%3)").arg(object.name(), exchange.toUpper(), bare));

    // Judged against the watchlist as it is now; a later setOptionalStocks changes nothing until
    // setObject runs again.
    m_added = isCodeInStocks(object.code(), m_optionalStocks);
    m_addButton->setEnabled(!m_added);
    m_addButton->setTitle(m_added ? QStringLiteral("已添加") : QString(), Button::Normal);
    // An added row shows its title with an empty image; a row not yet added shows the add image
    // and no title.
    m_addButton->setImage(m_added ? QPixmap() : addImage(), Button::Normal);
    layoutSubviews();
}

QPixmap QNOptionalAddStockTableViewCell::addImage() const
{
    return m_additionUnderWay ? m_fadedAddImage : m_addImage;
}

void QNOptionalAddStockTableViewCell::setAdditionUnderWay(bool underWay)
{
    m_additionUnderWay = underWay;
    // For an added row the flag is only stored; the button keeps no image.
    if (!m_added)
        m_addButton->setImage(addImage(), Button::Normal);
}

void QNOptionalAddStockTableViewCell::addButtonTouched()
{
    if (m_addCellIndexPathBlock)
        m_addCellIndexPathBlock(m_object);
}

void QNOptionalAddStockTableViewCell::prepareForReuse()
{
    TableViewCell::prepareForReuse();
    // Clears the under-way flag and the button's look; m_added stays as it was until the next
    // setObject.
    m_additionUnderWay = false;
    m_addButton->setTitle(QString(), Button::Normal);
    m_addButton->setImage(m_addImage, Button::Normal);
}

void QNOptionalAddStockTableViewCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void QNOptionalAddStockTableViewCell::layoutSubviews()
{
    const QWidget *content = contentView();
    const QSize text = m_nameLabel->sizeThatFits();
    // The name is measured from its text but never laid out wider than 200 pixels.
    const int nameWidth = qMin(kMaximumNameWidth, text.width());
    m_nameLabel->setGeometry(15, (content->height() - text.height()) / 2, nameWidth, text.height());
    // The button is 40 by 30, 15 pixels from the right edge, and centred vertically.
    m_addButton->setGeometry(content->width() - 15 - 40, (content->height() - 30) / 2, 40, 30);
}
