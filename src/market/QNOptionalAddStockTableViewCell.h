#pragma once

#include "market/model/QNOptionalAddStocksItem.h"
#include "market/model/QNStockItem.h"
#include "platform/ui/TableViewCell.h"

#include <QPixmap>
#include <QVariantList>
#include <functional>

class Button;
class Label;

// One search result: the stock's name with its upper-case prefixed code
// ("平安银行 (SZ000001)") and, on the right, the add button or, when the stock is
// in the watchlist handed to the row, the text "已添加" (which takes no taps).
// A stock counts as added when a watchlist stock has the same prefixed code: the
// index sh000001 does not mark the stock sz000001.
class QNOptionalAddStockTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    using AddBlock = std::function<void(const QNOptionalAddStocksItem &item)>;

    static constexpr char kReuseIdentifier[] = "QNOptionalAddStockTableViewCell";

    explicit QNOptionalAddStockTableViewCell(const QString &reuseIdentifier = QString::fromLatin1(kReuseIdentifier),
                                             QWidget *parent = nullptr);
    ~QNOptionalAddStockTableViewCell() override;

    QNOptionalAddStocksItem object() const { return m_object; }
    // Shows the entry, judged against the watchlist set before.
    void setObject(const QNOptionalAddStocksItem &object);

    QNStockItemList optionalStocks() const { return m_optionalStocks; }
    void setOptionalStocks(const QNStockItemList &stocks) { m_optionalStocks = stocks; }
    // Kept for owners that hand one over; the row's look does not depend on it.
    QVariantList subscribeList() const { return m_subscribeList; }
    void setSubscribeList(const QVariantList &list) { m_subscribeList = list; }
    void setAddCellIndexPathBlock(AddBlock block) { m_addCellIndexPathBlock = std::move(block); }

    // While the stock's addition is on its way, ⊕ shows faded. It still takes the
    // taps (the owner ignores them meanwhile).
    bool isAdditionUnderWay() const { return m_additionUnderWay; }
    void setAdditionUnderWay(bool underWay);

    Label *nameLabel() const { return m_nameLabel; }
    Button *addButton() const { return m_addButton; }
    bool isStockAdded() const { return m_added; }

    // Whether `code` is in `stocks`, both taken in prefixed form.
    static bool isCodeInStocks(const QString &code, const QNStockItemList &stocks);

    void prepareForReuse() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void addButtonTouched();
    QPixmap addImage() const;
    void layoutSubviews();

    QNOptionalAddStocksItem m_object;
    QNStockItemList m_optionalStocks;
    QVariantList m_subscribeList;
    AddBlock m_addCellIndexPathBlock;
    Label *m_nameLabel = nullptr;
    Button *m_addButton = nullptr;
    QPixmap m_addImage;
    QPixmap m_fadedAddImage;
    bool m_added = false;
    bool m_additionUnderWay = false;
};
