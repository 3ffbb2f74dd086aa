#pragma once

#include <QWidget>
#include <functional>

class Button;
class Label;

// What the watchlist shows below the index strip while the list is empty: a large
// add button and the hint "暂无股票，点击添加". Only the button reacts to touches.
class QNOptionalStocksNoStockView : public QWidget
{
    Q_OBJECT
public:
    using AddStockButtonTouchedBlock = std::function<void(QNOptionalStocksNoStockView *view, Button *button)>;

    explicit QNOptionalStocksNoStockView(QWidget *parent = nullptr);
    ~QNOptionalStocksNoStockView() override;

    Button *addButton() const { return m_addButton; }
    Label *hintLabel() const { return m_hintLabel; }
    AddStockButtonTouchedBlock addStockButtonTouchedBlock() const { return m_addStockButtonTouchedBlock; }
    void setAddStockButtonTouchedBlock(AddStockButtonTouchedBlock block) { m_addStockButtonTouchedBlock = std::move(block); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void addStocksButtonTouched();
    void layoutSubviews();

    Button *m_addButton = nullptr;
    Label *m_hintLabel = nullptr;
    AddStockButtonTouchedBlock m_addStockButtonTouchedBlock;
};
