/*
 * A push button that keeps a title, title colour, image and background image per state in hashes.
 * state() picks Disabled, then Highlighted (pressed), then Selected, then Normal, and valueFor
 * falls back to the Normal entry when a state has none. Setters store or remove an entry and
 * repaint; those that can change the shown title also copy it into QAbstractButton's text.
 * paintEvent lays the image and then the title out in one row, dimming either when no value is set
 * for the pressed or disabled state. The mouse handlers wrap QAbstractButton's press logic with
 * the touch signals and honour the user-interaction flag; the key handlers carry out the keyboard
 * roles.
 */
#include "platform/ui/Button.h"

#include "platform/ui/FocusRing.h"
#include "platform/ui/PointerShield.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

Button::Button(QWidget *parent) : QAbstractButton(parent)
{
    // Matches the default NoKeyboard role; setKeyboardRole is what changes it later.
    setFocusPolicy(Qt::NoFocus);
    // No hover events are wanted: nothing in paintEvent draws a hover look.
    setAttribute(Qt::WA_Hover, false);
    // QAbstractButton's own clicked() stays available; touchUpInside is the name screens use.
    connect(this, &QAbstractButton::clicked, this, &Button::touchUpInside);
}

Button::Button(const QString &title, QWidget *parent) : Button(parent)
{
    // Delegates to the plain constructor first, so the focus policy and the
    // clicked-to-touchUpInside connection are already in place.
    setTitle(title);
}

template<typename T>
T Button::valueFor(const QHash<int, T> &values, State s) const
{
    // An exact entry for the state wins. For example, with titles {Normal: "A", Selected: "B"} on
    // a selected button held down, Highlighted misses, Selected gives "B", and Normal is never
    // consulted.
    auto it = values.constFind(s);
    if (it != values.constEnd())
        return *it;
    // A highlighted selected button shows the selected look when there is no highlighted one.
    if (s == Highlighted && m_selected) {
        it = values.constFind(Selected);
        if (it != values.constEnd())
            return *it;
    }
    // With no Normal entry either, this is a default-constructed value: a null string, an invalid
    // colour or a null pixmap.
    return values.value(Normal);
}

void Button::setTitle(const QString &title, State s)
{
    // A null string removes the state's entry so it falls back to Normal; an empty but non-null
    // string is stored and shows no title for that state.
    if (title.isNull())
        m_titles.remove(s);
    else
        m_titles.insert(s, title);
    // The shown title may be the one just set, so QAbstractButton's text is refreshed to whatever
    // the current state shows.
    QAbstractButton::setText(currentTitle());
    // The title's width and height feed sizeHint.
    updateGeometry();
    update();
}

QString Button::title(State s) const { return valueFor(m_titles, s); }

void Button::setTitleColor(const QColor &color, State s)
{
    // An invalid colour clears the state's entry rather than storing it.
    if (color.isValid())
        m_titleColors.insert(s, color);
    else
        m_titleColors.remove(s);
    update();
}

QColor Button::titleColor(State s) const
{
    const QColor c = valueFor(m_titleColors, s);
    // Nothing set for the state or for Normal gives white, so an unstyled title is still drawn.
    return c.isValid() ? c : QColor(Qt::white);
}

void Button::setImage(const QPixmap &image, State s)
{
    if (image.isNull())
        m_images.remove(s);
    else
        m_images.insert(s, image);
    // The image's size enters sizeHint, unlike a background image, which is stretched to the whole
    // button.
    updateGeometry();
    update();
}

QPixmap Button::image(State s) const { return valueFor(m_images, s); }

void Button::setBackgroundImage(const QPixmap &image, State s)
{
    if (image.isNull())
        m_backgrounds.remove(s);
    else
        m_backgrounds.insert(s, image);
    update();
}

QPixmap Button::backgroundImage(State s) const { return valueFor(m_backgrounds, s); }

Button::State Button::state() const
{
    // The order matters: a disabled button reads Disabled even while down or selected, and a
    // selected button held down reads Highlighted, which valueFor then maps to the Selected
    // values.
    if (!isEnabled())
        return Disabled;
    if (isDown())
        return Highlighted;
    if (m_selected)
        return Selected;
    return Normal;
}

QString Button::currentTitle() const { return title(state()); }
QColor Button::currentTitleColor() const { return titleColor(state()); }
QPixmap Button::currentImage() const { return image(state()); }
QPixmap Button::currentBackgroundImage() const { return backgroundImage(state()); }

void Button::setSelected(bool selected)
{
    // Setting the same value again emits nothing.
    if (m_selected == selected)
        return;
    m_selected = selected;
    // The Selected state can carry its own title.
    QAbstractButton::setText(currentTitle());
    update();
    Q_EMIT selectedChanged(selected);
}

void Button::setTitleFont(const QFont &f)
{
    setFont(f);
    updateGeometry();
    update();
}

void Button::setImageEdgeInsets(const QMargins &insets)
{
    m_imageInsets = insets;
    update();
}

void Button::setTitleEdgeInsets(const QMargins &insets)
{
    m_titleInsets = insets;
    update();
}

void Button::setAdjustsImageWhenHighlighted(bool adjusts)
{
    m_adjustsImageWhenHighlighted = adjusts;
    update();
}

void Button::setCornerRadius(qreal radius)
{
    // A negative radius becomes 0, which also turns off the clip in paintEvent.
    m_cornerRadius = qMax<qreal>(0, radius);
    update();
}

void Button::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    update();
}

void Button::setContentAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    update();
}

void Button::setUserInteractionEnabled(bool enabled)
{
    if (m_userInteractionEnabled == enabled)
        return;
    m_userInteractionEnabled = enabled;
    updateMouseTransparency();
    // A press under way is dropped: setDown(false) lifts the highlight without a click, so a later
    // Space release finds the button up and fires nothing.
    if (!enabled && isDown()) {
        m_tracking = false;
        setDown(false);
    }
    // The second click of the double click that turned it off would reach the view
    // beneath (a form that takes the focus from its field on a press).
    if (!enabled && isEnabled())
        PointerShield::letsThePointerThrough(this);
    update();
}

void Button::updateMouseTransparency()
{
    // A disabled button is never transparent, so it keeps the clicks it gets. changeEvent calls
    // this again when the enabled flag flips.
    setAttribute(Qt::WA_TransparentForMouseEvents, !m_userInteractionEnabled && isEnabled());
}

void Button::setKeyboardRole(KeyboardRole role)
{
    m_keyboardRole = role;
    // Both keyboard roles take Tab focus only, so a mouse click does not move the focus onto the
    // button.
    setFocusPolicy(role == NoKeyboard ? Qt::NoFocus : Qt::TabFocus);
    update();
}

void Button::sendTouchUpInside()
{
    // The same gate a real tap passes: no signal while disabled or while touches are off.
    if (!isEnabled() || !m_userInteractionEnabled)
        return;
    Q_EMIT touchUpInside();
}

void Button::sizeToFit()
{
    resize(sizeHint());
}

QSize Button::sizeHint() const
{
    const QPixmap img = currentImage();
    // No image or no title takes no room (an empty QSize is -1 wide).
    const QSize imgSize = img.isNull() ? QSize(0, 0) : img.deviceIndependentSize().toSize();
    const QString t = currentTitle();
    QSize textSize(0, 0);
    if (!t.isEmpty())
        textSize = fontMetrics().size(Qt::TextShowMnemonic, t);
    // Image, title and the title's left and right insets lie side by side, and the taller of image
    // and title sets the height. For example, a 20×20 image, a 50×16 title and insets of 4 and 4
    // give 78×20; empty content still gives at least 1×1.
    int w = imgSize.width() + textSize.width() + m_titleInsets.left() + m_titleInsets.right();
    int h = qMax(imgSize.height(), textSize.height());
    return QSize(qMax(w, 1), qMax(h, 1));
}

void Button::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRect r = rect();
    QPainterPath clip;
    // The clip is only set for rounded corners, and it bounds the fill, the background and the
    // ring alike.
    if (m_cornerRadius > 0) {
        clip.addRoundedRect(QRectF(r), m_cornerRadius, m_cornerRadius);
        p.setClipPath(clip);
    }
    if (m_backgroundColor.isValid() && m_backgroundColor.alpha() > 0)
        p.fillRect(r, m_backgroundColor);
    const QPixmap bg = currentBackgroundImage();
    if (!bg.isNull())
        p.drawPixmap(r, bg);
    // Under the title and image: a title as tall as its button (a text link such as
    // 忘记密码) stays whole inside the ring.
    if (hasFocus() && m_keyboardRole != NoKeyboard)
        paintFocusRing(p, QRectF(r), m_cornerRadius);

    const State s = state();
    QPixmap img = currentImage();
    // Dimming is automatic only when no image is set for the state. A pressed button with
    // adjustsImageWhenHighlighted, or a disabled one, draws its fallback image at half opacity.
    const bool dim = (s == Highlighted && m_adjustsImageWhenHighlighted && !m_images.contains(Highlighted))
                     || (s == Disabled && !m_images.contains(Disabled));
    // No image or no title takes no room: an empty QSize is -1 wide, which would set
    // an image alone half a point off centre and cut its last column of pixels.
    const QSizeF imgSize = img.isNull() ? QSizeF(0, 0) : img.deviceIndependentSize();
    QString t = currentTitle();
    QSize textSize = t.isEmpty() ? QSize(0, 0) : fontMetrics().size(0, t);
    // A one-line title wider than the room beside the image loses its middle to "…",
    // as a phone's button title does, rather than being cut at the edges.
    const int room = r.width() - qCeil(imgSize.width());
    if (textSize.width() > room && room > 0 && !t.contains(QLatin1Char('\n'))) {
        t = fontMetrics().elidedText(t, Qt::ElideMiddle, room);
        textSize = fontMetrics().size(0, t);
    }
    const qreal contentW = imgSize.width() + textSize.width();
    const qreal contentH = qMax<qreal>(imgSize.height(), textSize.height());
    // The image and title form one row that is centred by default, or pushed flush to the left or
    // right edge by the alignment.
    qreal x = (r.width() - contentW) / 2.0;
    if (m_alignment & Qt::AlignLeft)
        x = 0;
    else if (m_alignment & Qt::AlignRight)
        x = r.width() - contentW;
    Q_UNUSED(contentH)

    if (!img.isNull()) {
        QRectF ir(QPointF(x, (r.height() - imgSize.height()) / 2.0), imgSize);
        // Insets move rather than shrink. For example, left 4 and right 0 shift the image 4 points
        // right, and top and bottom act the same way vertically.
        ir.translate(m_imageInsets.left() - m_imageInsets.right(), m_imageInsets.top() - m_imageInsets.bottom());
        p.save();
        if (dim)
            p.setOpacity(0.5);
        // The source rect is in device pixels, while the target is device-independent, so a
        // high-density pixmap is drawn at its full resolution.
        p.drawPixmap(ir, img, QRectF(QPointF(0, 0), img.size()));
        p.restore();
    }
    if (!t.isEmpty()) {
        QRectF tr(QPointF(x + imgSize.width(), (r.height() - textSize.height()) / 2.0), QSizeF(textSize));
        tr.translate(m_titleInsets.left() - m_titleInsets.right(), m_titleInsets.top() - m_titleInsets.bottom());
        QColor c = currentTitleColor();
        // A pressed button with no pressed title colour shows its title at half the alpha of the
        // fallback colour.
        if (s == Highlighted && !m_titleColors.contains(Highlighted))
            c.setAlphaF(c.alphaF() * 0.5);
        p.setPen(c);
        p.setFont(font());
        p.drawText(tr, Qt::AlignCenter, t);
    }
}

namespace {
bool isPlain(const QKeyEvent *event)
{
    // Shift is allowed, so Shift+Space still presses the button.
    return !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
}
} // namespace

void Button::keyPressEvent(QKeyEvent *event)
{
    if (m_keyboardRole != NoKeyboard && isPlain(event)) {
        if (event->key() == Qt::Key_Space) {
            // Only the first, non-repeated press goes down. The key is accepted even when touches
            // are off, so it never reaches the parent.
            if (!event->isAutoRepeat() && m_userInteractionEnabled) {
                setDown(true);
                update();
            }
            event->accept();
            return;
        }
        if (m_keyboardRole == FormAction && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)) {
            // Return and Enter fire at once on key-down, without a down-then-up phase as Space
            // has.
            if (!event->isAutoRepeat() && m_userInteractionEnabled)
                click();
            event->accept();
            return;
        }
    }
    // Not QAbstractButton's: its arrow keys would move the focus as Tab does.
    QWidget::keyPressEvent(event);
}

void Button::keyReleaseEvent(QKeyEvent *event)
{
    if (m_keyboardRole != NoKeyboard && event->key() == Qt::Key_Space) {
        // Fires only if Space put the button down, so a press dropped by
        // setUserInteractionEnabled, or one made while touches were off, clicks nothing.
        if (!event->isAutoRepeat() && isDown()) {
            setDown(false);
            click();
        }
        event->accept();
        return;
    }
    QWidget::keyReleaseEvent(event);
}

void Button::mousePressEvent(QMouseEvent *event)
{
    // Ignored events go on to the parent, so other buttons and touches-off presses reach the view
    // beneath.
    if (event->button() != Qt::LeftButton || !m_userInteractionEnabled) {
        event->ignore();
        return;
    }
    QAbstractButton::mousePressEvent(event);
    // Marks that this press began here, so the release can tell whether to report touchUpOutside.
    m_tracking = true;
    Q_EMIT touchDown();
    update();
}

void Button::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_userInteractionEnabled) {
        event->ignore();
        return;
    }
    QAbstractButton::mouseMoveEvent(event);
    if (event->buttons() & Qt::LeftButton)
        Q_EMIT touchDragged(event->position().toPoint(), rect().contains(event->position().toPoint()));
}

void Button::mouseReleaseEvent(QMouseEvent *event)
{
    if (!m_userInteractionEnabled) {
        event->ignore();
        return;
    }
    // Taken before the base release, which emits clicked, and with it touchUpInside, for a release
    // over the button.
    const bool inside = rect().contains(event->position().toPoint());
    const bool wasTracking = m_tracking;
    m_tracking = false;
    QAbstractButton::mouseReleaseEvent(event);
    if (wasTracking && !inside)
        Q_EMIT touchUpOutside();
    update();
}

void Button::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::EnabledChange) {
        // The enabled flag changes state(), which can change the shown title and whether touches
        // pass through.
        QAbstractButton::setText(currentTitle());
        updateMouseTransparency();
    }
    QAbstractButton::changeEvent(event);
}
