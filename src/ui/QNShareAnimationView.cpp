#include "ui/QNShareAnimationView.h"

#include "platform/foundation/Device.h"
#include "platform/system/SocialService.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/OverlayFocus.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/ViewController.h" // Window.h needs the full type
#include "platform/ui/Window.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QSequentialAnimationGroup>
#include <QWheelEvent>

#include <cmath>

namespace {

bool g_animationsEnabled = true;

// An under-damped spring (damping ratio 0.4) that has come to rest by the end: about a
// quarter of the distance past the target, then back, with a small second swing.
qreal springCurve(qreal t)
{
    if (t >= 1.0)
        return 1.0;
    constexpr double zeta = 0.4;
    constexpr double omega = 12.0; // natural frequency over the whole duration
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double envelope = std::exp(-zeta * omega * t);
    return 1.0 - envelope * (std::cos(damped * t) + zeta * omega / damped * std::sin(damped * t));
}

QWidget *applicationFirstWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (qobject_cast<Window *>(w) && w->isVisible())
            return w;
    }
    if (QWidget *active = QApplication::activeWindow())
        return active;
    for (QWidget *w : windows) {
        if (w->isVisible() && w->windowType() != Qt::ToolTip && w->windowType() != Qt::Popup)
            return w;
    }
    return nullptr;
}

} // namespace

QNShareAnimationView::QNShareAnimationView(const QStringList &titles, const QStringList &images, QWidget *parent)
    : QWidget(parent)
    , m_titles(titles)
    , m_shareTypes(shareTypesForInstalledApplications())
{
    const double screenW = Device::screenWidth();
    const double screenH = Device::screenHeight();
    setGeometry(0, 0, qRound(screenW), qRound(screenH));
    setAttribute(Qt::WA_NoSystemBackground, true);
    setFocusPolicy(Qt::StrongFocus);
    m_focus = new OverlayFocus(this);
    for (int i = 0; i < titles.size(); ++i) {
        const QRect frame = buttonFrame(i).toRect();
        auto *button = new Button(this);
        button->setProperty("tag", i);
        button->setGeometry(frame);
        button->setImage(Images::named(images.value(i), frame.size()));
        connect(button, &Button::touchUpInside, this, [this, button] { buttonTaped(button); });
        // Only a click of the pointer sends clicked() (which the button turns into the
        // touchUpInside above before this runs); a target tapped from code holds nothing.
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (m_dismissed)
                holdPointer();
        });
        m_buttons << button;

        auto *label = new Label(titles.at(i), this);
        label->setTextColor(Qt::white);
        label->setFont(Fonts::systemFontOfSize(14));
        label->setTextAlignment(Qt::AlignCenter);
        label->setNumberOfLines(1);
        const QSize size = label->sizeThatFits();
        const QRectF place = buttonFrame(i);
        label->setGeometry(qRound(place.center().x() - size.width() / 2.0), qRound(place.bottom() + 10), size.width(),
                           size.height());
        m_labels << label;
    }
}

QNShareAnimationView::~QNShareAnimationView()
{
    if (m_entry)
        m_entry->stop();
}

void QNShareAnimationView::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool QNShareAnimationView::animationsEnabled()
{
    return g_animationsEnabled;
}

QStringList QNShareAnimationView::shareTypesForInstalledApplications()
{
    const SocialService &social = SocialService::sharedService();
    QStringList types;
    if (social.isWeChatInstalled())
        types << QString::fromLatin1(kSocialPlatformWechatSession) << QString::fromLatin1(kSocialPlatformWechatTimeline);
    if (social.isQQInstalled())
        types << QString::fromLatin1(kSocialPlatformQzone) << QString::fromLatin1(kSocialPlatformQQ);
    types << QString::fromLatin1(kSocialPlatformSina) << QString::fromLatin1(QNCopyLink);
    return types;
}

QRectF QNShareAnimationView::buttonFrame(int index) const
{
    const double screenW = Device::screenWidth();
    const double screenH = Device::screenHeight();
    const double margin = 40.0 / 667.0 * screenH;
    const double side = 60.0 / screenW * width();
    const double gap = (screenW - 2 * margin - 180) / 2;
    const int column = index % 3;
    const int row = index / 3;
    const double left = margin + column * (60 + gap);
    const double top = row == 0 ? 350.0 / 667.0 * screenH : (60.0 * row + 40.0 * (row + 1) + 350) / 667.0 * screenH;
    return QRectF(left, top, side, side);
}

QList<Button *> QNShareAnimationView::buttons() const
{
    QList<Button *> list;
    for (const auto &b : m_buttons)
        list << b.data();
    return list;
}

QList<Label *> QNShareAnimationView::labels() const
{
    QList<Label *> list;
    for (const auto &l : m_labels)
        list << l.data();
    return list;
}

void QNShareAnimationView::show(QWidget *window)
{
    if (!window)
        window = applicationFirstWindow();
    m_backgroundColor = QColor(0, 0, 0, qRound(0.7 * 255));
    if (window) {
        setParent(window);
        move(0, 0);
    }
    m_host = window;
    raise();
    QWidget::show();
    // The second click of the double click that opened it (a share icon, a page's link)
    // is the user's repeat of that one: it neither closes the sheet nor shares.
    PointerShield::holdWhileShown(this);
    // Keys meant for the sheet must not reach the screen under it (a composer's Send).
    m_focus->take();
    update();
    animateTargetsIn();
}

void QNShareAnimationView::animateTargetsIn()
{
    if (m_entry)
        m_entry->stop();
    if (!g_animationsEnabled)
        return;
    QEasingCurve spring;
    spring.setCustomType(springCurve);
    auto *group = new QParallelAnimationGroup(this);
    int step = 0;
    // Children in the order they were added: button 0, label 0, button 1, label 1, ...
    for (int i = 0; i < m_buttons.size(); ++i) {
        for (QWidget *target : {static_cast<QWidget *>(m_buttons.at(i)), static_cast<QWidget *>(m_labels.at(i))}) {
            if (!target)
                continue;
            const QPoint place = target->pos();
            const QPoint below = place + QPoint(0, kRiseDistance);
            target->move(below);
            auto *rise = new QPropertyAnimation(target, "pos");
            rise->setStartValue(below);
            rise->setEndValue(place);
            rise->setDuration(kSpringMilliseconds);
            rise->setEasingCurve(spring);
            auto *staggered = new QSequentialAnimationGroup;
            if (step > 0)
                staggered->addPause(step * kStaggerMilliseconds);
            staggered->addAnimation(rise);
            group->addAnimation(staggered);
            ++step;
        }
    }
    m_entry = group;
    // A target on its way up is clicked where the user sees it, which a button would
    // not take: it moves off the press before the release, or the pointer rests where
    // it was a moment ago. The sheet takes the click and chooses the target under it.
    setTargetsTakeThePointer(false);
    connect(group, &QAbstractAnimation::finished, this, [this] { setTargetsTakeThePointer(true); });
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

void QNShareAnimationView::setTargetsTakeThePointer(bool take)
{
    for (const QPointer<Button> &button : std::as_const(m_buttons)) {
        if (button)
            button->setAttribute(Qt::WA_TransparentForMouseEvents, !take);
    }
}

Button *QNShareAnimationView::targetAt(const QPointF &position) const
{
    // The last one added lies on top where two meet on their way up.
    for (auto it = m_buttons.crbegin(); it != m_buttons.crend(); ++it) {
        if (*it && (*it)->geometry().contains(position.toPoint()))
            return *it;
    }
    return nullptr;
}

void QNShareAnimationView::dismiss()
{
    if (m_dismissed)
        return;
    m_dismissed = true;
    if (m_entry)
        m_entry->stop();
    hide();
    m_focus->giveBack();
    Q_EMIT dismissed();
    // The window let go of the sheet; with it go the owner's callback and what it holds.
    setParent(nullptr);
    deleteLater();
}

void QNShareAnimationView::buttonTaped(Button *button)
{
    const QString shareType = shareTypeForButton(button);
    const int index = button->property("tag").toInt();
    QPointer<QNShareAnimationView> self(this);
    if (m_didSelectShareType)
        m_didSelectShareType(shareType, index);
    if (self)
        dismiss();
}

QString QNShareAnimationView::shareTypeForButton(const Button *button) const
{
    const int tag = button ? button->property("tag").toInt() : -1;
    if (tag < 0 || tag >= m_shareTypes.size())
        return QString();
    return m_shareTypes.at(tag);
}

void QNShareAnimationView::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(rect(), m_backgroundColor);
    const Button *picked = m_buttons.value(m_keyboardTarget);
    if (picked) {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::white, 2));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(picked->geometry()).adjusted(-5, -5, 5, 5), 8, 8);
    }
}

void QNShareAnimationView::moveKeyboardTarget(int step)
{
    const int count = int(m_buttons.size());
    if (count == 0)
        return;
    if (m_keyboardTarget < 0)
        m_keyboardTarget = step > 0 ? 0 : count - 1;
    else
        m_keyboardTarget = qBound(0, m_keyboardTarget + step, count - 1);
    update();
}

void QNShareAnimationView::wheelEvent(QWheelEvent *event)
{
    event->accept();
}

void QNShareAnimationView::keyPressEvent(QKeyEvent *event)
{
    // Every key stays with the sheet.
    event->accept();
    switch (event->key()) {
    case Qt::Key_Escape:
        dismiss();
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (Button *picked = m_buttons.value(m_keyboardTarget))
            buttonTaped(picked);
        break;
    case Qt::Key_Left:
        moveKeyboardTarget(-1);
        break;
    case Qt::Key_Right:
        moveKeyboardTarget(1);
        break;
    case Qt::Key_Up:
        moveKeyboardTarget(m_keyboardTarget < 0 ? -1 : -3);
        break;
    case Qt::Key_Down:
        moveKeyboardTarget(m_keyboardTarget < 0 ? 1 : 3);
        break;
    default:
        break;
    }
}

bool QNShareAnimationView::focusNextPrevChild(bool next)
{
    // Tab walks the targets and never leaves the sheet for the screen under it.
    if (isVisible())
        moveKeyboardTarget(next ? 1 : -1);
    return true;
}

void QNShareAnimationView::mousePressEvent(QMouseEvent *event)
{
    m_pressed = event->button() == Qt::LeftButton;
    // Only while the targets rise does a press on one reach the sheet.
    m_pressedWhileRising = m_pressed && isAnimating();
    m_pressedTarget = m_pressedWhileRising ? targetAt(event->position()) : nullptr;
    event->accept();
}

void QNShareAnimationView::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap beside the targets (or on a title) closes the sheet without a report. A
    // rising target chosen is the one that was under the press, else the one under the
    // release: the user aimed at what they saw at one moment or the other.
    const bool tap = m_pressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint());
    Button *target = m_pressedTarget;
    if (!target && m_pressedWhileRising)
        target = targetAt(event->position());
    m_pressed = false;
    m_pressedWhileRising = false;
    m_pressedTarget = nullptr;
    event->accept();
    if (!tap)
        return;
    QPointer<QNShareAnimationView> self(this);
    if (target)
        buttonTaped(target);
    else
        dismiss();
    if (self)
        holdPointer();
}

void QNShareAnimationView::holdPointer()
{
    // The second click of a double click must not reach the screen the sheet uncovered.
    if (m_host)
        PointerShield::holdOver(m_host);
}
