/*
 * Lays out three image buttons in a row, with a caption centred under each, all created on first
 * use on the content view through makeButton and makeCaption. Each button passes its tag through
 * buttonTouched to the block the owner has set, if any. layoutSubviews, which runs on each resize,
 * refreshes the score and sign-in captions and the sign-in image from the shared account engine
 * and then places everything with layoutFrames. setScoreItem instead writes a signed-in state from
 * a score record and places the views again without asking the engine.
 */
#include "personal/QNPersonalCenterControlCell.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "personal/model/QNScoreItem.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QResizeEvent>

namespace {
const QString kUnsignedImage = QStringLiteral("personal_center_unsubscribe");
const QString kSignedImage = QStringLiteral("personal_center_subscribed");

// The caption shows the score string exactly as given, after a fixed prefix.
QString scoreCaption(const QString &score)
{
    return QStringLiteral("现在积分:%1").arg(score);
}
} // namespace

QNPersonalCenterControlCell::QNPersonalCenterControlCell(QWidget *parent)
    : TableViewCell(QString::fromLatin1(kReuseIdentifier), parent)
{
    QPalette pal = contentView()->palette();
    pal.setColor(QPalette::Window, qn::colorWithHexString(QStringLiteral("f7f7f7")));
    contentView()->setPalette(pal);
    contentView()->setAutoFillBackground(true);
    setBackgroundColor(qn::colorWithHexString(QStringLiteral("f7f7f7")));
    // The row has no selection highlight, since only its buttons react to taps.
    setSelectionStyle(SelectionStyle::None);
}

QNPersonalCenterControlCell::~QNPersonalCenterControlCell() = default;

Label *QNPersonalCenterControlCell::makeCaption(const QString &text, const char *name)
{
    auto *label = new Label(text, contentView());
    label->setObjectName(QString::fromLatin1(name));
    label->setTextAlignment(Qt::AlignCenter);
    label->setTextColor(qn::colorWithHexString(QStringLiteral("353535")));
    label->setFont(qn::pingFangSCOrSystemFontOfSize(W(14)));
    label->show();
    return label;
}

Button *QNPersonalCenterControlCell::makeButton(const QString &imageName, int tag, const char *name)
{
    auto *button = new Button(contentView());
    button->setObjectName(QString::fromLatin1(name));
    button->setImage(Images::named(imageName));
    // The click handler below uses the captured tag, not this property.
    button->setProperty("tag", tag);
    // The tag is captured by value, so each button reports its own tag even though all three
    // buttons share one handler.
    connect(button, &Button::clicked, this, [this, tag] { buttonTouched(tag); });
    button->show();
    return button;
}

Label *QNPersonalCenterControlCell::pushLabel()
{
    if (!m_pushLabel)
        m_pushLabel = makeCaption(QStringLiteral("推送"), "pushLabel");
    return m_pushLabel;
}

Label *QNPersonalCenterControlCell::scoreLabel()
{
    if (!m_scoreLabel)
        m_scoreLabel = makeCaption(QStringLiteral("积分"), "scoreLabel");
    return m_scoreLabel;
}

Label *QNPersonalCenterControlCell::signLabel()
{
    if (!m_signLabel)
        m_signLabel = makeCaption(QStringLiteral("签到"), "signLabel");
    return m_signLabel;
}

Button *QNPersonalCenterControlCell::pushButton()
{
    if (!m_pushButton)
        m_pushButton = makeButton(QStringLiteral("personal_center_push_notification"), TagPush, "pushButton");
    return m_pushButton;
}

Button *QNPersonalCenterControlCell::scoreButton()
{
    if (!m_scoreButton)
        m_scoreButton = makeButton(QStringLiteral("personal_center_bonus_point"), TagScore, "scoreButton");
    return m_scoreButton;
}

Button *QNPersonalCenterControlCell::signButton()
{
    if (!m_signButton) {
        m_signButton = makeButton(kUnsignedImage, TagSign, "signButton");
        // Recorded together with the image so that signImageName() reports what the button shows
        // from the very first use.
        m_signImageName = kUnsignedImage;
    }
    return m_signButton;
}

void QNPersonalCenterControlCell::setSignImage(const QString &name)
{
    // Goes through signButton() so that the button exists before its image changes, and it keeps
    // the name in step with the image.
    signButton()->setImage(Images::named(name));
    m_signImageName = name;
}

void QNPersonalCenterControlCell::buttonTouched(int tag)
{
    // Without a block, taps are ignored.
    if (m_touched)
        m_touched(tag);
}

void QNPersonalCenterControlCell::setScoreItem(const QNScoreItem &item)
{
    // Only layoutFrames runs after this, because layoutSubviews would overwrite these texts from
    // the engine; the next resize does exactly that.
    scoreLabel()->setText(scoreCaption(item.score()));
    signLabel()->setText(QStringLiteral("已签到"));
    setSignImage(kSignedImage);
    layoutFrames();
}

void QNPersonalCenterControlCell::resizeEvent(QResizeEvent *event)
{
    TableViewCell::resizeEvent(event);
    layoutSubviews();
}

void QNPersonalCenterControlCell::layoutSubviews()
{
    const QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    // While the user is logged out, the captions go back to their plain titles and the sign-in
    // image goes back to the unsigned one, whatever the engine holds.
    if (engine.loginState() == QNLoginStateLoggedIn) {
        scoreLabel()->setText(scoreCaption(engine.score()));
        const bool signedToday = engine.hasSignedToday();
        signLabel()->setText(signedToday ? QStringLiteral("已签到") : QStringLiteral("签到"));
        setSignImage(signedToday ? kSignedImage : kUnsignedImage);
    } else {
        scoreLabel()->setText(QStringLiteral("积分"));
        signLabel()->setText(QStringLiteral("签到"));
        setSignImage(kUnsignedImage);
    }
    // The captions may have changed width, so they are centred again.
    layoutFrames();
}

void QNPersonalCenterControlCell::layoutFrames()
{
    // The side is what remains of the scaled width of 375 after two outer margins of 43 and two
    // gaps of 83, split three ways: unscaled, (375 - 86 - 166) / 3 = 41, which puts the buttons at
    // x = 43, 167 and 291.
    const double side = (W(375) - 2 * W(43) - 2 * W(83)) / 3;
    const double top = H(19);
    const QList<Button *> buttons = {pushButton(), scoreButton(), signButton()};
    const QList<Label *> captions = {pushLabel(), scoreLabel(), signLabel()};
    double x = W(43);
    for (int i = 0; i < buttons.size(); ++i) {
        const QRectF frame(x, top, side, side);
        buttons[i]->setGeometry(pixelAlignedRect(frame));
        Label *caption = captions[i];
        const double width = caption->sizeThatFits().width();
        // Each caption is as wide as its text, centred on its button and 12 below it; for the
        // first button, centre 63.5, a caption 28 wide starts at 49.5.
        caption->setGeometry(pixelAlignedRect(
            QRectF(frame.center().x() - width / 2, frame.bottom() + H(12), width, H(14))));
        x += side + W(83);
    }
}
