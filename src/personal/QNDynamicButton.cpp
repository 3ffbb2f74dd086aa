#include "personal/QNDynamicButton.h"

#include "platform/foundation/Metrics.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "ui/ButtonHelpers.h"

#include <QEvent>

namespace {
constexpr qreal kBadgeSize = 15;
// The badge's centre in the tag's coordinates.
const QPointF kBadgeCentre(0, 2);
} // namespace

QNDynamicButton::QNDynamicButton(QWidget *parent)
    : Button(parent)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QNDynamicButton::~QNDynamicButton()
{
    delete m_deleteButton;
}

Button *QNDynamicButton::deleteButton()
{
    if (!m_deleteButton) {
        auto *badge = new Button(parentWidget() ? parentWidget() : this);
        badge->setObjectName(QStringLiteral("QNDynamicButtonDelete"));
        badge->hide();
        badge->setEnabled(false);
        badge->setBackgroundImage(Images::named(QStringLiteral("personal_center_delete")));
        connect(badge, &Button::touchUpInside, this, &QNDynamicButton::deleteButtonClicked);
        m_deleteButton = badge;
        qn::setEnlargeEdge(badge, 10, 20, 15, 10);
        placeDeleteButton();
    }
    return m_deleteButton;
}

void QNDynamicButton::setupUIWithFrame(const QRectF &frame)
{
    m_frame = frame;
    setGeometry(pixelAlignedRect(frame));
    setTitleFont(Fonts::systemFontOfSize(15));
    m_hasMaskLayer = true;
    setBackgroundColor(Qt::white);
    m_maskCornerRadius = frame.height() / 2;
    setCornerRadius(m_maskCornerRadius);
    deleteButton();
    placeDeleteButton();
}

void QNDynamicButton::setEdit(bool edit)
{
    m_edit = edit;
    if (!m_deleteButton)
        return;
    m_deleteButton->setVisible(edit);
    m_deleteButton->setEnabled(edit);
}

void QNDynamicButton::raiseWithBadge()
{
    raise();
    if (m_deleteButton && m_deleteButton->parentWidget() != this)
        m_deleteButton->raise();
}

bool QNDynamicButton::event(QEvent *event)
{
    // The badge lives beside the tag: it goes where the tag goes, and with no parent
    // to go to it waits inside the tag rather than becoming a window of its own.
    if (event->type() == QEvent::ParentChange && m_deleteButton) {
        QWidget *home = parentWidget() ? parentWidget() : this;
        if (m_deleteButton->parentWidget() != home) {
            m_deleteButton->setParent(home);
            // The grown touch area is served by the badge's parent.
            qn::setEnlargeEdge(m_deleteButton, 10, 20, 15, 10);
            placeDeleteButton();
            m_deleteButton->setVisible(m_edit);
        }
    }
    return Button::event(event);
}

void QNDynamicButton::moveEvent(QMoveEvent *event)
{
    Button::moveEvent(event);
    placeDeleteButton();
}

void QNDynamicButton::placeDeleteButton()
{
    if (!m_deleteButton)
        return;
    // Follows the tag where it is now, also while it slides to a new place.
    const QPointF origin = m_deleteButton->parentWidget() == this ? QPointF() : QPointF(pos());
    const QRectF badge(origin + kBadgeCentre - QPointF(kBadgeSize / 2, kBadgeSize / 2), QSizeF(kBadgeSize, kBadgeSize));
    m_deleteButton->setGeometry(pixelAlignedRect(badge));
}

void QNDynamicButton::deleteButtonClicked()
{
    if (m_deleteButtonBlock)
        m_deleteButtonBlock(this);
}
