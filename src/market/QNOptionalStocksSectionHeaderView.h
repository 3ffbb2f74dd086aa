#pragma once

#include <QString>
#include <QWidget>

class Label;

// The column titles over the watchlist rows ("股票名称", "现价", "今日涨幅") on a
// light grey band, placed over the rows' name, price and change columns. The
// layout is the same in edit mode.
class QNOptionalStocksSectionHeaderView : public QWidget
{
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "QNOptionalStocksSectionHeaderView";

    explicit QNOptionalStocksSectionHeaderView(const QString &reuseIdentifier = QString::fromLatin1(kReuseIdentifier),
                                               QWidget *parent = nullptr);
    ~QNOptionalStocksSectionHeaderView() override;

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    Label *nameLabel() const { return m_nameLabel; }
    Label *priceLabel() const { return m_priceLabel; }
    Label *changeRatioLabel() const { return m_changeRatioLabel; }

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_reuseIdentifier;
    Label *m_nameLabel = nullptr;
    Label *m_priceLabel = nullptr;
    Label *m_changeRatioLabel = nullptr;
    bool m_editing = false;
};
