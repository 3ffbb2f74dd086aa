#include "ui/BarButtonItemHelpers.h"

#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/BarButtonItem.h"
#include "platform/ui/FocusRing.h"

#include <QAbstractButton>
#include <QPainter>
#include <QPointer>
#include <QPushButton>

namespace {
constexpr char kImageNameProperty[] = "qn_imageName";

// Draws its image where the insets put it; QPushButton keeps icons inside its own padding.
//
// Bar buttons, like every button of the app's own, take no keyboard focus: a phone's
// bar is not reached from the keyboard, and a focus the bar does not draw would let
// Tab, then Space, go back from a form and lose what was typed.
class ImageBarButton : public QAbstractButton
{
public:
    ImageBarButton(const QPixmap &image, const QMargins &insets)
        : m_image(image)
        , m_insets(insets)
    {
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::NoFocus);
    }
    QSize sizeHint() const override { return {40, 30}; }
    // Centred, then moved by the insets: a left inset of -20 puts the image 20 points further left,
    // but never past the button's edge, since a Qt widget cannot draw outside itself.
    QRect imageRect() const
    {
        const QSize size = m_image.deviceIndependentSize().toSize();
        QRect r(QPoint(0, 0), size);
        r.moveCenter(rect().center());
        r.translate(m_insets.left() - m_insets.right(), m_insets.top() - m_insets.bottom());
        r.moveLeft(qBound(0, r.left(), qMax(0, width() - r.width())));
        r.moveTop(qBound(0, r.top(), qMax(0, height() - r.height())));
        return r;
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        if (m_image.isNull())
            return;
        QPainter p(this);
        if (isDown())
            p.setOpacity(0.5);
        p.drawPixmap(imageRect(), m_image);
    }

private:
    QPixmap m_image;
    QMargins m_insets;
};

// A title in the bar. It takes no focus unless a screen lets the keyboard reach it (one
// that leads on and loses nothing typed); it then draws the ring under its title.
class TitleBarButton : public QPushButton
{
public:
    using QPushButton::QPushButton;
    // Room round the title for the ring.
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(8, 6); }

protected:
    void paintEvent(QPaintEvent *event) override
    {
        if (hasFocus()) {
            QPainter painter(this);
            paintFocusRing(painter, QRectF(rect()), 4);
        }
        QPushButton::paintEvent(event);
    }
};

void connectAction(QAbstractButton *button, QObject *target, std::function<void()> selector)
{
    if (!target || !selector)
        return;
    QObject::connect(button, &QAbstractButton::clicked, target, [selector = std::move(selector)] { selector(); });
}
} // namespace

namespace qn {

BarButtonItem *barButtonItemWithImageName(const QString &imageName, const QMargins &imageEdgeInsets, QObject *target,
                                          std::function<void()> selector)
{
    auto *button = new ImageBarButton(Images::named(imageName), imageEdgeInsets);
    button->setObjectName(imageName);
    button->setProperty(kImageNameProperty, imageName);
    button->setGeometry(0, 0, 40, 30);
    connectAction(button, target, std::move(selector));
    return new BarButtonItem(button);
}

BarButtonItem *barButtonItemWithImageName(const QString &imageName, QObject *target, std::function<void()> selector)
{
    return barButtonItemWithImageName(imageName, QMargins(-20, 0, 0, 0), target, std::move(selector));
}

BarButtonItem *barButtonItemWithTitle(const QString &title, QObject *target, std::function<void()> selector)
{
    return barButtonItemWithTitle(title, target, std::move(selector), QColor());
}

BarButtonItem *barButtonItemWithTitle(const QString &title, QObject *target, std::function<void()> selector,
                                      const QColor &titleColor)
{
    auto *button = new TitleBarButton(title);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setFont(Fonts::systemFontOfSize(15));
    const QString color = titleColor.isValid() ? titleColor.name(QColor::HexArgb) : QStringLiteral("palette(button-text)");
    button->setStyleSheet(
        QStringLiteral("QPushButton { border: none; background: transparent; padding: 0; color: %1; }").arg(color));
    button->resize(button->sizeHint());
    connectAction(button, target, std::move(selector));
    return new BarButtonItem(button);
}

QString imageNameOfBarButton(const QObject *button)
{
    return button ? button->property(kImageNameProperty).toString() : QString();
}

} // namespace qn
