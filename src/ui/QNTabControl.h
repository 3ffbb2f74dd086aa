#pragma once

#include "ui/QNTabControlItem.h"

#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QWidget>

#include <optional>

class Button;
class QVariantAnimation;

// A row of equal-width titles with a slider bar under the selected one and a
// hairline along the bottom. A tap recolours the titles at once, slides the
// bar under the tapped title in 0.3 s and, when the slide has finished, calls
// that title's handler.
//
// Indexes past the end are never read: setSelectedIndex() and
// performSelection() with such an index do nothing, and after setItems() with
// fewer items than the selected index no title is highlighted and the bar is
// hidden until a title is selected again.
class QNTabControl : public QWidget
{
    Q_OBJECT
public:
    explicit QNTabControl(const QList<QNTabControlItem> &items, QWidget *parent = nullptr);
    ~QNTabControl() override;

    QList<QNTabControlItem> items() const { return m_items; }
    void setItems(const QList<QNTabControlItem> &items);
    QList<Button *> buttons() const { return m_buttons; }

    quint64 selectedIndex() const { return m_selectedIndex; }
    void setSelectedIndex(quint64 index);

    QFont textFont();
    void setTextFont(const QFont &font);
    QColor textColor() const;
    void setTextColor(const QColor &color);
    QColor sliderColor() const;
    void setSliderColor(const QColor &color);
    QColor bottomLineColor() const;
    void setBottomLineColor(const QColor &color);
    double sliderHeight() const;
    void setSliderHeight(double height);

    // Sends the touch-up-inside of the title at `index`, exactly like a tap.
    void performSelection(quint64 index);

    // Frames in points (sub-point precision: widget geometry is whole points).
    QRectF buttonFrame(int index) const;
    QRectF sliderFrame() const { return m_sliderFrame; }
    QRectF bottomLineFrame() const { return m_bottomLineFrame; }
    bool isSliderVisible() const { return m_sliderVisible; }
    // The colour the slider and hairline are painted with now.
    QColor sliderLayerColor() const { return m_sliderLayerColor; }
    QColor bottomLineLayerColor() const { return m_bottomLineLayerColor; }
    bool isAnimating() const;

    // Lays out now when a layout was asked for (setItems) or the size changed
    // since the last layout; a visible control also lays out on every resize.
    void layoutIfNeeded();
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setNeedsLayout();
    void buttonTouched(Button *button);

    QList<QNTabControlItem> m_items;
    QList<Button *> m_buttons;
    QList<QRectF> m_buttonFrames;
    quint64 m_selectedIndex = 0;
    std::optional<QFont> m_textFont;
    QColor m_textColor;
    QColor m_sliderColor;
    QColor m_bottomLineColor;
    double m_sliderHeight = 0;
    QColor m_sliderLayerColor;
    QColor m_bottomLineLayerColor;
    QRectF m_sliderFrame;
    QRectF m_bottomLineFrame;
    bool m_sliderVisible = false;
    bool m_needsLayout = false;
    QSize m_laidOutSize;
    QVariantAnimation *m_animation = nullptr;
};
