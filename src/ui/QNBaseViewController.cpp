/*
 * Gives each screen a white, filled background and sets the progress HUD's process-wide defaults
 * when it loads, runs the theme hook on every appearance, and hides or restores a pending
 * request's status spinner as the screen disappears or appears. Spinner state lives only in
 * m_progress: showProgress() or keepProgress() set it, progressAnswered() clears it, and
 * isProgressOut() decides at each appearance whether the shared HUD shows it again. The rest
 * builds the navigation title label and fills the shared social service's share content.
 */
#include "ui/QNBaseViewController.h"

#include "core/services/QNStatusHUD.h"
#include "platform/system/SocialService.h"
#include "platform/text/Fonts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"

#include <QLabel>
#include <QWidget>

namespace {
// Writes a font as CSS declarations for the rich-text title: pixel size when the font has one,
// otherwise point size, so a 17-pixel font gives "font-size:17px". The family is HTML-escaped
// because it is placed inside the markup, and the weight is written as its numeric value.
QString cssFont(const QFont &font)
{
    const QString size = font.pixelSize() > 0 ? QStringLiteral("%1px").arg(font.pixelSize())
                                              : QStringLiteral("%1pt").arg(font.pointSizeF());
    return QStringLiteral("font-family:'%1'; font-size:%2; font-weight:%3;")
        .arg(font.family().toHtmlEscaped(), size)
        .arg(int(font.weight()));
}
} // namespace

QNBaseViewController::QNBaseViewController(QObject *parent)
    : ViewController(parent)
{
}

void QNBaseViewController::viewDidLoad()
{
    ViewController::viewDidLoad();
    QWidget *v = view();
    QPalette pal = v->palette();
    pal.setColor(QPalette::Window, Qt::white);
    v->setPalette(pal);
    // A palette colour alone is not painted behind the view; auto-fill makes the widget paint its
    // Window colour.
    v->setAutoFillBackground(true);
    // These defaults belong to the whole process, so they are set again by every screen that
    // loads.
    ProgressHUD::setDefaultStyle(ProgressHUD::StyleDark);
    ProgressHUD::setDefaultAnimationType(ProgressHUD::AnimationNative);
}

void QNBaseViewController::viewWillAppear(bool animated)
{
    ViewController::viewWillAppear(animated);
    applyThemeStyle();
    // The spinner comes back only while a request is held and still counts.
    if (isProgressOut())
        QNStatusHUD::shared().showWithStatus(m_progress->text);
}

void QNBaseViewController::viewWillDisappear(bool animated)
{
    ViewController::viewWillDisappear(animated);
    // The HUD is shared, so it is dismissed here, but m_progress stays so that the spinner returns
    // with the screen.
    if (isProgressOut())
        QNStatusHUD::shared().dismiss();
}

void QNBaseViewController::showProgress(const QString &text, std::function<bool()> stillOut)
{
    QNStatusHUD::shared().showWithStatus(text);
    keepProgress(text, std::move(stillOut));
}

void QNBaseViewController::keepProgress(const QString &text, std::function<bool()> stillOut)
{
    // Replaces any earlier request: a screen tracks one spinner at a time.
    m_progress = Progress{text, std::move(stillOut)};
}

void QNBaseViewController::progressAnswered()
{
    m_progress.reset();
}

bool QNBaseViewController::isProgressOut() const
{
    // No progress gives false; progress with no stillOut gives true; otherwise stillOut decides,
    // so a superseded request returns false while it is still held.
    return m_progress && (!m_progress->stillOut || m_progress->stillOut());
}

void QNBaseViewController::configureTwoLinesTitle()
{
    auto *label = new QLabel;
    label->setObjectName(QStringLiteral("twoLinesTitle"));
    label->setAlignment(Qt::AlignCenter);
    label->setWordWrap(false);
    const NavigationBar::Appearance &look = NavigationBar::appearance();
    QPalette pal = label->palette();
    pal.setColor(QPalette::WindowText, look.titleColor);
    label->setPalette(pal);
    label->setFont(look.titleFont);

    // "Name\nCode" splits into two parts; a title with no newline stays one part and is shown as
    // plain text.
    const QStringList parts = title().split(QLatin1Char('\n'));
    if (parts.size() == 1) {
        label->setTextFormat(Qt::PlainText);
        label->setText(title());
    } else {
        // Markup built from escaped text: a stock name may hold "<" or "&".
        const QString color = look.titleColor.name();
        QString html = QStringLiteral("<p align=\"center\" style=\"margin:0; color:%1; %2\">%3</p>")
                           .arg(color, cssFont(look.titleFont), parts.first().toHtmlEscaped());
        const QString small = cssFont(Fonts::systemFontOfSize(12));
        const QStringList rest = parts.mid(1);
        for (int i = 0; i < rest.size(); ++i) {
            // Every subtitle line but the last gets a 10px bottom margin: with three title lines,
            // rest holds two, which get 10 and 0.
            const int spacing = i + 1 < rest.size() ? 10 : 0;
            html += QStringLiteral("<p align=\"center\" style=\"margin:0 0 %1px 0; color:%2; %3\">%4</p>")
                        .arg(spacing)
                        .arg(color, small, rest.at(i).toHtmlEscaped());
        }
        label->setTextFormat(Qt::RichText);
        label->setText(html);
    }
    // Sizes the label to its text before it becomes the title view.
    label->adjustSize();
    navigationItem()->setTitleView(label);
}

QStringList QNBaseViewController::shareTypeTitles() const
{
    // The titles here and the images in shareTypeImages() are matched by position, so a target
    // added or reordered in one list must be mirrored in the other.
    QStringList titles;
    const SocialService &social = SocialService::sharedService();
    if (social.isWeChatInstalled())
        titles << QStringLiteral("微信好友") << QStringLiteral("朋友圈");
    if (social.isQQInstalled())
        titles << QStringLiteral("QQ空间") << QStringLiteral("QQ好友");
    titles << QStringLiteral("新浪微博") << QStringLiteral("复制链接");
    return titles;
}

QStringList QNBaseViewController::shareTypeImages() const
{
    QStringList images;
    const SocialService &social = SocialService::sharedService();
    if (social.isWeChatInstalled())
        images << QStringLiteral("personal_center_wechat") << QStringLiteral("personal_center_circle_of_friends");
    if (social.isQQInstalled())
        images << QStringLiteral("personal_center_qq zone") << QStringLiteral("personal_center_qq");
    images << QStringLiteral("personal_center_sina") << QStringLiteral("personal_center_copy");
    return images;
}

void QNBaseViewController::setShareContent(const QString &cardTitle, const QString &cardLink, const QString &weiboURL)
{
    SocialService &service = SocialService::sharedService();
    // All four card platforms get the same title and link.
    for (const char *platform : {kSocialPlatformWechatSession, kSocialPlatformWechatTimeline, kSocialPlatformQzone,
                                 kSocialPlatformQQ})
        service.setShareContent(QString::fromLatin1(platform), {cardTitle, cardLink});
    // Weibo gets an empty title and only the URL.
    service.setShareContent(QString::fromLatin1(kSocialPlatformSina), {QString(), weiboURL});
}
