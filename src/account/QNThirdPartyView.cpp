/*
 * Builds the "其它登录方式" strip of a caption, two hairlines and three platform buttons, and turns a
 * tap into a platform index for whoever set the didSelectLoginAgent callback. Every part is made
 * lazily by its getter on first use. The constructor already calls the three button getters, so
 * the buttons exist from the start, while the caption and lines first appear at the first layout.
 * layoutSubviews, run on every resize and show, places all parts and loads each button's image at
 * its frame size.
 */
#include "account/QNThirdPartyView.h"

#include "account/AccountScreenHelpers.h"
#include "core/foundation/ColorHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/system/SocialService.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScreenFocus.h"

namespace {
constexpr int kLineInset = 15;
constexpr int kLineGap = 17;
constexpr int kLabelTop = 38;
constexpr int kLabelHeight = 20;
constexpr int kLabelMaxWidth = 100;
constexpr int kButtonsTop = 46;
// Tags count up from here in the WeChat, QQ, Weibo order, so a tag minus kFirstTag gives 0, 1 or
// 2.
constexpr int kFirstTag = 1000;

int bottomOf(const QWidget *widget)
{
    return widget->y() + widget->height();
}
} // namespace

QNThirdPartyView::QNThirdPartyView(QWidget *parent)
    : QWidget(parent)
{
    // These getters create the buttons, so the tab order holds before any layout.
    ScreenFocus::setTabOrder({weChatButton(), qqButton(), sinaButton()});
}

QNThirdPartyView::~QNThirdPartyView() = default;

QWidget *QNThirdPartyView::makeLine(const char *name)
{
    auto *line = new QWidget(this);
    line->setObjectName(QLatin1String(name));
    // Without auto-fill the palette colour would not be painted and the hairline would be
    // invisible.
    line->setAutoFillBackground(true);
    QPalette pal = line->palette();
    pal.setColor(QPalette::Window, qn::colorWithHexString(QStringLiteral("dddddd")));
    line->setPalette(pal);
    line->show();
    return line;
}

Button *QNThirdPartyView::makePlatformButton(const char *imageName, int tag, const char *name)
{
    auto *button = new Button(this);
    button->setObjectName(QLatin1String(name));
    // The tap handler reads "tag" back, and layoutSubviews reads "imageName" to load the picture
    // at the button's final size.
    button->setProperty("tag", tag);
    button->setProperty("imageName", QString::fromLatin1(imageName));
    button->setCursor(Qt::PointingHandCursor);
    button->setKeyboardRole(Button::Control);
    connect(button, &Button::touchUpInside, this, [this, button] { thirdPartyButtonTouched(button); });
    button->show();
    return button;
}

QWidget *QNThirdPartyView::leftLine()
{
    if (!m_leftLine)
        m_leftLine = makeLine("leftLine");
    return m_leftLine;
}

QWidget *QNThirdPartyView::rightLine()
{
    if (!m_rightLine)
        m_rightLine = makeLine("rightLine");
    return m_rightLine;
}

Label *QNThirdPartyView::infoLabel()
{
    if (!m_infoLabel) {
        m_infoLabel = qn::makeAccountCaption(QStringLiteral("其它登录方式"), "infoLabel", 15, this);
        m_infoLabel->setTextAlignment(Qt::AlignCenter);
    }
    return m_infoLabel;
}

Button *QNThirdPartyView::weChatButton()
{
    if (!m_weChatButton)
        m_weChatButton = makePlatformButton("personal_center_wechat", kFirstTag, "weChatButton");
    return m_weChatButton;
}

Button *QNThirdPartyView::qqButton()
{
    if (!m_qqButton)
        m_qqButton = makePlatformButton("personal_center_qq", kFirstTag + 1, "qqButton");
    return m_qqButton;
}

Button *QNThirdPartyView::sinaButton()
{
    if (!m_sinaButton)
        m_sinaButton = makePlatformButton("personal_center_sina", kFirstTag + 2, "sinaButton");
    return m_sinaButton;
}

void QNThirdPartyView::layoutSubviews()
{
    const int width = this->width();
    Label *label = infoLabel();
    // The caption is as wide as its text, capped at 100, and centred: on a 375-wide view a capped
    // caption starts at x 137.
    const int labelWidth = qMin(label->sizeThatFits().width(), kLabelMaxWidth);
    label->setGeometry((width - labelWidth) / 2, kLabelTop, labelWidth, kLabelHeight);
    const int lineY = label->y() + kLabelHeight / 2;
    // Both hairlines sit at the caption's vertical middle with a 17 gap to it and a 15 inset from
    // the edges. On a 375-wide view the left one is 137 - 17 - 15 = 105 wide and the right one
    // starts at 254 with width 106. qMax keeps a width of zero when the view is too narrow.
    leftLine()->setGeometry(kLineInset, lineY, qMax(0, label->x() - kLineGap - kLineInset), 1);
    const int rightStart = label->x() + label->width() + kLineGap;
    rightLine()->setGeometry(rightStart, lineY, qMax(0, width - kLineInset - rightStart), 1);

    // Three squares between outer margins of 36/375 and gaps of 63/375 of the screen.
    const double screenWidth = Device::screenWidth();
    // These factors come from the screen width, not the view's. At 375 the margin is 36, the gap
    // 63 and the side (375 - 72 - 126) / 3 = 59, which puts the buttons at x 36, 158 and 280.
    const double margin = 0.096 * screenWidth;
    const double gap = 0.168 * screenWidth;
    const double side = (screenWidth - 2 * margin - 2 * gap) / 3;
    const int top = bottomOf(label) + kButtonsTop;
    const QList<Button *> buttons{weChatButton(), qqButton(), sinaButton()};
    for (int i = 0; i < buttons.size(); ++i) {
        Button *button = buttons.at(i);
        const QRect frame(qRound(margin + i * (side + gap)), top, qRound(side), qRound(side));
        // The image is reloaded only when the frame has changed or no image has been set yet, so
        // repeated layouts at one size do not reload it.
        if (button->geometry() != frame || button->image().isNull()) {
            button->setGeometry(frame);
            button->setImage(Images::named(button->property("imageName").toString(), frame.size()));
        }
    }
    // This runs on every layout; the button is hidden rather than removed, so the other two keep
    // their places.
    weChatButton()->setHidden(!SocialService::sharedService().isWeChatInstalled());
}

void QNThirdPartyView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNThirdPartyView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    layoutSubviews();
}

void QNThirdPartyView::thirdPartyButtonTouched(Button *button)
{
    // With no callback set, a tap does nothing.
    if (m_didSelectLoginAgent)
        m_didSelectLoginAgent(button->property("tag").toInt() - kFirstTag);
}
