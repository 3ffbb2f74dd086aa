#pragma once

#include "market/model/QNConceptLeadingStockItem.h"
#include "platform/ui/TableViewCell.h"

#include <QPixmap>
#include <QPointer>
#include <functional>

class Button;
class Label;

// One leading stock of a concept: its rank in a round badge, its name, the price and
// today's change (red for a rise, green for a fall, grey for none, both by the sign
// of the change rounded to two decimals), and an add button, or "已添加" once the
// stock is in the watchlist. The row only shows its record and reports a tap on the
// add button; it never changes the record.
class QNConceptLeadingStockTableViewCell : public TableViewCell
{
    Q_OBJECT
public:
    using AddAction = std::function<void(const QNConceptLeadingStockItemPtr &stock)>;

    explicit QNConceptLeadingStockTableViewCell(const QString &reuseIdentifier = QString(), QWidget *parent = nullptr);
    ~QNConceptLeadingStockTableViewCell() override;

    // The texts a quotation's fields show as: the price rounded to cents with two
    // decimals; the change ratio rounded to two decimals with its sign and "%".
    // Missing or unreadable values count as 0.
    static QString priceText(const QString &rulingPrice);
    static QString changeRatioText(const QString &changeRatio);

    QNConceptLeadingStockItemPtr object() const { return m_object; }
    void setObject(const QNConceptLeadingStockItemPtr &object);
    AddAction addAction() const { return m_addAction; }
    void setAddAction(AddAction action) { m_addAction = std::move(action); }

    // While the stock's addition is on its way, ⊕ shows faded. It still takes the
    // taps, so that they reach neither the row nor a second addition (the screen
    // ignores them meanwhile).
    bool isAdditionUnderWay() const { return m_additionUnderWay; }
    void setAdditionUnderWay(bool underWay);

    // A reused row forgets its callback and shows "00.00" and "+00.00%" until its next
    // record, with ⊕ as for no addition on its way.
    void prepareForReuse() override;

    // Each made on first access, in the content view.
    Label *rankLabel();
    Label *nameLabel();
    Label *rulePriceLabel();
    Label *changeRatioLabel();
    Label *addedIndicatorLabel();
    Button *addButton();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layoutSubviews();
    void addButtonTouched();
    Label *columnLabel(QPointer<Label> &label);

    QNConceptLeadingStockItemPtr m_object;
    AddAction m_addAction;
    QPointer<Label> m_rankLabel;
    QPointer<Label> m_nameLabel;
    QPointer<Label> m_rulePriceLabel;
    QPointer<Label> m_changeRatioLabel;
    QPointer<Label> m_addedIndicatorLabel;
    QPointer<Button> m_addButton;
    QPixmap m_addImage;
    QPixmap m_fadedAddImage;
    bool m_additionUnderWay = false;
};
