/*
 * Implements the tab row: setItems builds one button per item, and layout either runs through a
 * coalesced queued call or runs at once on resize. It records unrounded frames in m_buttonFrames,
 * a slider frame and a bottom hairline, and paintEvent draws these last two. A tap goes through
 * buttonTouched, which recolours titles through setSelectedIndex and animates the slider's left
 * edge over 300 ms. When that animation finishes, the tapped item's handler runs. m_selectedIndex
 * persists across setItems and layouts, and an index beyond the buttons leaves nothing
 * highlighted.
 */
#include "ui/QNTabControl.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Button.h"

#include <QPainter>
#include <QPointer>
#include <QVariantAnimation>

namespace {
QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }
// Colours the selected title and is also the default slider colour.
const char kSelectedColor[] = "f54343";
} // namespace

QNTabControl::QNTabControl(const QList<QNTabControlItem> &items, QWidget *parent) : QWidget(parent)
{
    setItems(items);
    // The painted colours are set directly, leaving the explicit colours invalid so the getters
    // return their defaults.
    m_bottomLineLayerColor = hex("dddddd");
    m_sliderLayerColor = hex(kSelectedColor);
    setSelectedIndex(0);
}

QNTabControl::~QNTabControl() = default;

void QNTabControl::setItems(const QList<QNTabControlItem> &items)
{
    m_items = items;
    // Stopping the slide keeps it from running against the buttons being replaced; a stopped
    // animation does not emit finished, so no handler runs.
    if (m_animation)
        m_animation->stop();
    qDeleteAll(m_buttons);
    m_buttons.clear();
    m_buttonFrames.clear();
    // A layout is still requested so the frames are cleared and the slider is hidden.
    if (m_items.isEmpty()) {
        setNeedsLayout();
        return;
    }
    for (const QNTabControlItem &item : std::as_const(m_items)) {
        auto *button = new Button(item.title(), this);
        button->setTitleColor(textColor());
        button->setTitleFont(textFont());
        button->setAdjustsImageWhenHighlighted(false);
        // The button is looked up in m_buttons at tap time, so its index is current.
        connect(button, &Button::touchUpInside, this, [this, button] { buttonTouched(button); });
        button->show();
        m_buttons.append(button);
    }
    setSelectedIndex(m_selectedIndex);
    setNeedsLayout();
}

void QNTabControl::setSelectedIndex(quint64 index)
{
    if (index >= quint64(m_buttons.size()))
        return;
    // The previous title gets its normal colour back only if its index still names a button.
    if (m_selectedIndex < quint64(m_buttons.size()))
        m_buttons.at(int(m_selectedIndex))->setTitleColor(textColor());
    m_buttons.at(int(index))->setTitleColor(hex(kSelectedColor));
    m_selectedIndex = index;
}

QFont QNTabControl::textFont()
{
    // Computed lazily at 4% of the screen width and cached, which is why this getter is not const.
    if (!m_textFont)
        m_textFont = qn::pingFangSCMediumOrSystemFontOfSize(0.04 * Device::screenWidth());
    return *m_textFont;
}

void QNTabControl::setTextFont(const QFont &font)
{
    m_textFont = font;
    for (Button *b : std::as_const(m_buttons))
        b->setTitleFont(font);
}

QColor QNTabControl::textColor() const { return m_textColor.isValid() ? m_textColor : hex("575757"); }

void QNTabControl::setTextColor(const QColor &color)
{
    m_textColor = color;
    for (Button *b : std::as_const(m_buttons))
        b->setTitleColor(textColor());
}

QColor QNTabControl::sliderColor() const { return m_sliderColor.isValid() ? m_sliderColor : hex(kSelectedColor); }

void QNTabControl::setSliderColor(const QColor &color)
{
    m_sliderColor = color;
    // An invalid colour brings back the default.
    m_sliderLayerColor = sliderColor();
    update();
}

QColor QNTabControl::bottomLineColor() const { return m_bottomLineColor.isValid() ? m_bottomLineColor : hex("dddddd"); }

void QNTabControl::setBottomLineColor(const QColor &color)
{
    m_bottomLineColor = color;
    m_bottomLineLayerColor = bottomLineColor();
    update();
}

// Zero or a negative height means the 2-point default.
double QNTabControl::sliderHeight() const { return m_sliderHeight > 0 ? m_sliderHeight : 2.0; }

void QNTabControl::setSliderHeight(double height)
{
    m_sliderHeight = height;
    // The bar takes its new height at once; its top follows at the next layout.
    m_sliderFrame.setHeight(sliderHeight());
    update();
}

void QNTabControl::performSelection(quint64 index)
{
    if (index >= quint64(m_buttons.size()))
        return;
    // Goes through the button's own signal, so buttonTouched runs just as for a tap.
    m_buttons.at(int(index))->sendTouchUpInside();
}

QRectF QNTabControl::buttonFrame(int index) const
{
    return index >= 0 && index < m_buttonFrames.size() ? m_buttonFrames.at(index) : QRectF();
}

bool QNTabControl::isAnimating() const
{
    return m_animation && m_animation->state() == QAbstractAnimation::Running;
}

void QNTabControl::setNeedsLayout()
{
    // Repeated requests before the event loop runs collapse into one queued layout, which is
    // dropped if this widget is destroyed first.
    if (m_needsLayout)
        return;
    m_needsLayout = true;
    QMetaObject::invokeMethod(this, [this] { layoutIfNeeded(); }, Qt::QueuedConnection);
}

void QNTabControl::layoutIfNeeded()
{
    // A hidden widget gets its resize event only when shown; its size change counts as a request too.
    if (m_needsLayout || size() != m_laidOutSize)
        layoutSubviews();
}

void QNTabControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNTabControl::layoutSubviews()
{
    m_needsLayout = false;
    m_laidOutSize = size();
    const double w = width();
    const double h = height();
    m_buttonFrames.clear();
    if (!m_buttons.isEmpty()) {
        const float ratio = 1.0f / float(m_buttons.size());
        // Equal widths, and each frame starts at the previous right edge. Width 375 with four
        // titles gives 93.75 each, starting at 0, 93.75, 187.5 and 281.25; height 44 gives buttons
        // 39.6 high, 2.2 from the top.
        const double buttonWidth = double(ratio * float(w));
        const double buttonHeight = 0.9 * h;
        double x = 0;
        for (Button *b : std::as_const(m_buttons)) {
            const QRectF frame(x, (h - buttonHeight) / 2.0, buttonWidth, buttonHeight);
            m_buttonFrames.append(frame);
            // The widget rect is rounded outwards and then clipped to the control.
            b->setGeometry(frame.toAlignedRect().intersected(rect()));
            x = frame.right();
        }
    }
    const bool hasSelection = m_selectedIndex < quint64(m_buttonFrames.size());
    m_sliderVisible = hasSelection;
    if (hasSelection) {
        const QRectF selected = m_buttonFrames.at(int(m_selectedIndex));
        // A slide under way keeps going, towards the new place of its title.
        const double left = isAnimating() ? m_sliderFrame.left() : selected.left();
        if (isAnimating())
            m_animation->setEndValue(selected.left());
        m_sliderFrame = QRectF(left, h - sliderHeight(), selected.width(), sliderHeight());
    } else {
        m_sliderFrame = QRectF(0, h - sliderHeight(), 0, sliderHeight());
    }
    // Example: a 375-point-wide screen gives a 0.5-point hairline.
    const double hairline = Device::screenWidth() / 750.0;
    m_bottomLineFrame = QRectF(0, h - hairline, w, hairline);
    // Reapplies the highlight, which new buttons from setItems do not yet have.
    setSelectedIndex(m_selectedIndex);
    update();
}

void QNTabControl::buttonTouched(Button *button)
{
    const int index = int(m_buttons.indexOf(button));
    if (index < 0)
        return;
    setSelectedIndex(quint64(index));
    if (!m_animation) {
        m_animation = new QVariantAnimation(this);
        m_animation->setEasingCurve(QEasingCurve::InOutQuad);
    }
    // A slide stopped by the next tap is not finished: its handler is not called.
    m_animation->stop();
    // Drops the previous tap's connections, so only this tap's handler runs when the slide ends.
    m_animation->disconnect(this, nullptr);
    connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant &v) {
        m_sliderFrame.moveLeft(v.toDouble());
        update();
    });
    connect(m_animation, &QAbstractAnimation::finished, this, [this, index] {
        if (index >= m_items.size())
            return;
        // The item is copied so the handler keeps its item even if it calls setItems.
        const QNTabControlItem item = m_items.at(index);
        if (const auto handler = item.handler())
            handler(item);
    });
    m_sliderVisible = true;
    m_animation->setStartValue(m_sliderFrame.left());
    // Before the first layout there is no frame for the index, so the slider's own frame is used
    // and the bar does not move.
    m_animation->setEndValue(m_buttonFrames.value(index, QRectF(m_sliderFrame)).left());
    m_animation->setDuration(300);
    m_animation->start();
}

void QNTabControl::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(m_bottomLineFrame, m_bottomLineLayerColor);
    if (m_sliderVisible)
        p.fillRect(m_sliderFrame, m_sliderLayerColor);
}
