/*
 * Builds a check box from a status button and a title label, each made on first access and placed
 * by layoutSubviews(). The button's selected flag is the only checked state. A tap on the button,
 * or a press and release elsewhere on the widget that counts as a tap, goes through
 * statusButtonTouched(), which flips the flag and then reports it. The images are read once, when
 * the button is made.
 */
#include "ui/QNCheckBox.h"

#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QMouseEvent>
#include <QPointer>

QNCheckBox::QNCheckBox(QWidget *parent) : QWidget(parent) {}

QNCheckBox::QNCheckBox(const QString &title, bool status, ValueChangedCallback callback, QWidget *parent)
    : QWidget(parent), m_callback(std::move(callback))
{
    setTitle(title);
    // Set directly, so the callback is not called for the initial state.
    statusButton()->setSelected(status);
}

void QNCheckBox::setTitle(const QString &title)
{
    m_title = title;
    titleLabel()->setText(title);
    layoutSubviews();
}

QPixmap QNCheckBox::unselectedImage() const
{
    // A null stored image falls back to the named asset.
    return m_unselectedImage.isNull() ? Images::named(QStringLiteral("round_checkbox")) : m_unselectedImage;
}

QPixmap QNCheckBox::selectedImage() const
{
    return m_selectedImage.isNull() ? Images::named(QStringLiteral("round_checkbox_checked")) : m_selectedImage;
}

Label *QNCheckBox::titleLabel()
{
    if (!m_titleLabel) {
        m_titleLabel = new Label(this);
        m_titleLabel->setTextColor(QColor(Qt::lightGray));
        m_titleLabel->setFont(qn::pingFangSCMediumOrSystemFontOfSize(W(13)));
        // Taps on the title belong to the check box.
        m_titleLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        m_titleLabel->show();
    }
    return m_titleLabel;
}

Button *QNCheckBox::statusButton()
{
    if (!m_statusButton) {
        m_statusButton = new Button(this);
        m_statusButton->setImage(unselectedImage(), Button::Normal);
        m_statusButton->setImage(selectedImage(), Button::Selected);
        m_statusButton->setAdjustsImageWhenHighlighted(false);
        connect(m_statusButton, &Button::touchUpInside, this, &QNCheckBox::statusButtonTouched);
        m_statusButton->show();
        // Places the new button at once, even when no resize follows.
        layoutSubviews();
    }
    return m_statusButton;
}

bool QNCheckBox::isChecked()
{
    return statusButton()->isSelected();
}

void QNCheckBox::statusButtonTouched()
{
    Button *button = statusButton();
    const bool checked = !button->isSelected();
    // Flipped before the callback runs, so isChecked() inside the callback already returns the new
    // state.
    button->setSelected(checked);
    if (m_callback) {
        // The callback may replace itself or delete this check box.
        const ValueChangedCallback callback = m_callback;
        callback(this, checked);
    }
}

void QNCheckBox::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        // Other buttons are ignored, so they reach the parent.
        event->ignore();
        return;
    }
    m_pressed = true;
    m_pressPosition = event->position().toPoint();
}

void QNCheckBox::mouseReleaseEvent(QMouseEvent *event)
{
    const bool wasPressed = m_pressed;
    m_pressed = false;
    const QPoint at = event->position().toPoint();
    // A tap: released inside, without having travelled like a drag.
    if (wasPressed && rect().contains(at) && (at - m_pressPosition).manhattanLength() < 10)
        statusButton()->sendTouchUpInside();
}

void QNCheckBox::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNCheckBox::layoutSubviews()
{
    // The button is a W(14) square centred vertically. The label starts W(5) after it, is centred
    // at its fitting height, and takes the remaining width, clamped to zero when the widget is
    // narrower than that.
    const int side = qRound(W(14));
    if (m_statusButton)
        m_statusButton->setGeometry(0, (height() - side) / 2, side, side);
    if (m_titleLabel) {
        const int left = side + qRound(W(5));
        const int labelHeight = m_titleLabel->sizeThatFits().height();
        m_titleLabel->setGeometry(left, (height() - labelHeight) / 2, qMax(0, width() - left), labelHeight);
    }
}
