#pragma once

#include "market/model/QNStockItem.h"
#include "platform/ui/TableViewCell.h"

#include <functional>

class Button;
class Label;

// One row of the watchlist: the stock's name, its current price and a coloured
// badge with the day's change ratio ("停牌" while trading is suspended), and, in
// edit mode, a check box in front of the name. Price and badge take red for a
// rise, green for a fall and grey when the ratio rounded to two decimals is 0.
// 50 points high; the handler swipes it open to reveal "删除".
class QNOptionalStocksTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    using MarkSelectBlock = std::function<void(QNOptionalStocksTableViewCell *cell, bool markedSelected)>;

    static constexpr char kReuseIdentifier[] = "QNOptionalStocksTableViewCell";

    explicit QNOptionalStocksTableViewCell(const QString &reuseIdentifier = QString::fromLatin1(kReuseIdentifier),
                                           QWidget *parent = nullptr);
    ~QNOptionalStocksTableViewCell() override;

    QNStockItemPtr object() const { return m_object; }
    // Shows the stock: name, price ("%.2f" of the price as it stands), badge ("%+.2f%%" of
    // the rounded ratio, or "停牌"). A record without quotation shows zeros in grey.
    void setObject(const QNStockItemPtr &object);

    Label *nameLabel() const { return m_nameLabel; }
    Label *priceLabel() const { return m_priceLabel; }
    Label *changeRatioLabel() const { return m_changeRatioLabel; }
    Button *checkBoxButton() const { return m_checkBoxButton; }

    bool isEditingStock() const { return m_editingStock; }
    // Lays the row out again only when the mode changes.
    void setEditingStock(bool editingStock);
    bool markedSelected() const { return m_markedSelected; }
    // Ticks or unticks the check box; reports nothing.
    void setMarkedSelected(bool markedSelected);
    void setDidMarkSelectBlock(MarkSelectBlock block) { m_didMarkSelectBlock = std::move(block); }
    // Reports the tick as it stands to the mark callback.
    void performCheckCheckBox();

    void prepareForReuse() override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void resetLayout();
    void checkBoxButtonTouched();

    QNStockItemPtr m_object;
    Label *m_nameLabel = nullptr;
    Label *m_priceLabel = nullptr;
    Label *m_changeRatioLabel = nullptr;
    Button *m_checkBoxButton = nullptr;
    bool m_editingStock = false;
    bool m_markedSelected = false;
    MarkSelectBlock m_didMarkSelectBlock;
};
