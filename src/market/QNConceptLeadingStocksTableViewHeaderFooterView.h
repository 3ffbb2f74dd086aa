#pragma once

#include "platform/ui/TableViewHeaderFooterView.h"

#include <QPointer>

class Label;

// The column captions over the leading-stocks rows: "龙头" (rank), "股票名称",
// "现价", "今日涨幅" and "操作", grey and centred, with a hairline along the bottom.
// The columns follow the screen width only, whatever the header's own width.
class QNConceptLeadingStocksTableViewHeaderFooterView : public TableViewHeaderFooterView
{
    Q_OBJECT
public:
    explicit QNConceptLeadingStocksTableViewHeaderFooterView(const QString &reuseIdentifier = QString(),
                                                             QWidget *parent = nullptr);

    // Each made on first access, in the content view.
    Label *rankLabel();
    Label *nameLabel();
    Label *rulePriceLabel();
    Label *increaseLabel();
    Label *operationLabel();
    QWidget *bottomLineView();

protected:
    void layoutSubviews() override;

private:
    Label *captionLabel(QPointer<Label> &label, const QString &text);

    QPointer<Label> m_rankLabel;
    QPointer<Label> m_nameLabel;
    QPointer<Label> m_rulePriceLabel;
    QPointer<Label> m_increaseLabel;
    QPointer<Label> m_operationLabel;
    QPointer<QWidget> m_bottomLineView;
};
