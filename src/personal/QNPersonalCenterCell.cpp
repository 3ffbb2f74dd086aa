/*
 * Builds one plain personal-centre row whose subviews are created on first use by their getters,
 * filled from a shared item record in setItem, and placed by layoutSubviews, which runs after each
 * setItem and each resize. The item decides which optional parts appear: the badge only when its
 * detail text is non-null, and the arrow or the switch by its accessory type; parts that were
 * never needed are never created. The switch reads and writes the reminder flag in the standard
 * user defaults, starts or stops the reminder clock, and then passes the new value on to the
 * item's callback.
 */
#include "personal/QNPersonalCenterCell.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNRemindEngine.h"
#include "personal/QNPersonalCenterItemModel.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/Images.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"

#include <QResizeEvent>

namespace {
// Icon side in pixels; the title takes the same height and the badge takes 80% of it.
constexpr int kIconSide = 25;
constexpr int kMargin = 15;
// Caps the title width so that a long title cannot push the badge further to the right than 250
// pixels past the title's start.
constexpr int kMaxTitleWidth = 250;
constexpr int kBadgeWidth = 100;

QColor hex(const char *text)
{
    return qn::colorWithHexString(QString::fromLatin1(text));
}
} // namespace

QNPersonalCenterCell::QNPersonalCenterCell(QWidget *parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent)
{
}

QNPersonalCenterCell::~QNPersonalCenterCell() = default;

void QNPersonalCenterCell::setItem(const std::shared_ptr<QNPersonalCenterItemModel> &item)
{
    // Stored before anything else because layoutSubviews reads m_item to decide on the badge and
    // the accessory; a null item clears the texts and the icon and hides every optional part.
    m_item = item;
    funcNameLabel()->setText(item ? item->mainText() : QString());
    imgView()->setImage(item ? item->image() : QPixmap());
    detailLabel()->setText(item ? item->detailText() : QString());
    // The title width, and with it the badge position, depends on the new text, so the row is
    // placed again here and not only on resize.
    layoutSubviews();
}

ImageView *QNPersonalCenterCell::imgView()
{
    if (!m_imgView) {
        m_imgView = new ImageView(contentView());
        m_imgView->setObjectName(QStringLiteral("imgView"));
        m_imgView->setContentMode(ImageView::ScaleAspectFit);
        // The icon and the title are shown at creation, while the indicator, badge and switch stay
        // hidden until layoutSubviews sets their visibility for the current item.
        m_imgView->show();
    }
    return m_imgView;
}

ImageView *QNPersonalCenterCell::indicator()
{
    if (!m_indicator) {
        m_indicator = new ImageView(Images::named(QStringLiteral("personal_center_right")), contentView());
        m_indicator->setObjectName(QStringLiteral("indicator"));
        m_indicator->setContentMode(ImageView::ScaleAspectFit);
    }
    return m_indicator;
}

Label *QNPersonalCenterCell::funcNameLabel()
{
    if (!m_funcNameLabel) {
        m_funcNameLabel = new Label(contentView());
        m_funcNameLabel->setObjectName(QStringLiteral("funcNameLabel"));
        m_funcNameLabel->setTextColor(hex("353535"));
        m_funcNameLabel->setFont(qn::pingFangSCOrSystemFontOfSize(15));
        m_funcNameLabel->show();
    }
    return m_funcNameLabel;
}

Label *QNPersonalCenterCell::detailLabel()
{
    if (!m_detailLabel) {
        m_detailLabel = new Label(contentView());
        m_detailLabel->setObjectName(QStringLiteral("detailLabel"));
        m_detailLabel->setTextColor(Qt::white);
        m_detailLabel->setBackgroundColor(hex("ed3232"));
        m_detailLabel->setFont(qn::pingFangSCOrSystemFontOfSize(12));
        m_detailLabel->setTextAlignment(Qt::AlignCenter);
    }
    return m_detailLabel;
}

Switch *QNPersonalCenterCell::kswitch()
{
    if (!m_kswitch) {
        m_kswitch = new Switch(contentView());
        m_kswitch->setObjectName(QStringLiteral("kswitch"));
        m_kswitch->setOnTintColor(hex("247ce2"));
        // Set only when the switch is first built and never reset, so the row keeps no selection
        // highlight even after it is reused for an item without a switch.
        setSelectionStyle(SelectionStyle::None);
        // The initial state is read once, at creation, as an integer, although switchTouched
        // writes a bool; any non-zero stored value counts as on.
        m_kswitch->setOn(UserDefaults::standardUserDefaults().integerForKey(QString::fromLatin1(kShouldStartRemind)) != 0);
        connect(m_kswitch, &Switch::valueChanged, this, &QNPersonalCenterCell::switchTouched);
    }
    return m_kswitch;
}

// The choice is stored before the clock is started or stopped, and it is flushed before the item's
// callback runs; the callback is skipped when there is no item or the item has no callback.
void QNPersonalCenterCell::switchTouched(bool on)
{
    UserDefaults &defaults = UserDefaults::standardUserDefaults();
    defaults.setBool(on, QString::fromLatin1(kShouldStartRemind));
    if (on)
        QNRemindEngine::startClock();
    else
        QNRemindEngine::shutdownClock();
    defaults.synchronize();
    if (m_item && m_item->switchValueChanged())
        m_item->switchValueChanged()(on);
}

void QNPersonalCenterCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void QNPersonalCenterCell::layoutSubviews()
{
    // Both the cell and the content view get the colour, and auto-fill makes the content view
    // actually paint its palette's window colour.
    const QColor background = hex("f7f7f7");
    setBackgroundColor(background);
    QPalette pal = contentView()->palette();
    pal.setColor(QPalette::Window, background);
    contentView()->setPalette(pal);
    contentView()->setAutoFillBackground(true);

    const QRect bounds = contentView()->rect();
    // The icon is centred vertically; for a row 44 high, y is (44 - 25) / 2 = 9.
    imgView()->setGeometry(kMargin, (bounds.height() - kIconSide) / 2, kIconSide, kIconSide);
    Label *title = funcNameLabel();
    const int titleWidth = qMin(kMaxTitleWidth, title->sizeThatFits().width());
    // Because QRect::right() is x + width - 1, the title starts 10 pixels after the icon: 15 + 25
    // + 10 = 50.
    title->setGeometry(imgView()->geometry().right() + 1 + 10, imgView()->y(), titleWidth, kIconSide);

    // The test is isNull, not isEmpty, so an empty but non-null detail text still shows an empty
    // badge.
    const bool badge = m_item && !m_item->detailText().isNull();
    if (badge) {
        // The badge is qRound(25 * 0.8) = 20 high, and its corner radius of 10 rounds its ends
        // fully.
        const int badgeHeight = qRound(kIconSide * 0.8);
        detailLabel()->setGeometry(title->geometry().right() + 1 + kMargin, (bounds.height() - badgeHeight) / 2,
                                   kBadgeWidth, badgeHeight);
        detailLabel()->setStyleSheet(
            QStringLiteral("background-color: #ed3232; color: white; border-radius: %1px;").arg(badgeHeight / 2));
    }
    // An existing badge is hidden without creating one for rows that never had it.
    if (m_detailLabel)
        m_detailLabel->setVisible(badge);

    const int accessory = m_item ? m_item->accessoryType() : QNPersonalCenterItemModel::AccessoryNone;
    if (accessory == QNPersonalCenterItemModel::AccessoryArrow)
        indicator()->setGeometry(bounds.width() - kMargin - 7, (bounds.height() - 16) / 2, 7, 16);
    if (m_indicator)
        m_indicator->setVisible(accessory == QNPersonalCenterItemModel::AccessoryArrow);
    if (accessory == QNPersonalCenterItemModel::AccessorySwitch) {
        const QSize size = kswitch()->sizeHint();
        kswitch()->setGeometry(bounds.width() - kMargin - size.width(), (bounds.height() - size.height()) / 2,
                               size.width(), size.height());
    }
    if (m_kswitch)
        m_kswitch->setVisible(accessory == QNPersonalCenterItemModel::AccessorySwitch);
}
