/*
 * Tests QNBaseViewController. It checks the share-target lists as SocialService reports WeChat and
 * QQ installed or not, the two-line navigation title label, and the light background, HUD defaults
 * and status bar style set when a screen is built. It also checks how often the applyThemeStyle
 * hook runs. initTestCase sets up the navigation bar appearance once. cleanup marks both apps
 * installed again because the service is shared across tests.
 */
#include "platform/system/SocialService.h"
#include "platform/text/Fonts.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/ProgressHUD.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNNavigationController.h"

#include <QLabel>
#include <QTextBlock>
#include <QTextDocument>
#include <QtTest>

namespace {
// Counts applyThemeStyle calls so the test can see how many appearance cycles run the hook.
class ThemedScreen : public QNBaseViewController
{
public:
    int themes = 0;
    void applyThemeStyle() override { ++themes; }
};
} // namespace

class tst_QNBaseViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void shareLists_data();
    void shareLists();
    void twoLineTitle_data();
    void twoLineTitle();
    void loadingSetsWhiteBackgroundAndDarkHud();
    void themeHookRunsOnEveryAppearance();
};

void tst_QNBaseViewController::initTestCase()
{
    // Sets up the NavigationBar appearance whose title font and colour twoLineTitle compares
    // against.
    QNNavigationController::initializeAppearance();
}

void tst_QNBaseViewController::cleanup()
{
    // sharedService is process-wide, so each row must leave both apps installed. The six-entry
    // check at the start of shareLists relies on it.
    SocialService::sharedService().setInstalled(SocialService::WeChat, true);
    SocialService::sharedService().setInstalled(SocialService::QQ, true);
}

void tst_QNBaseViewController::shareLists_data()
{
    QTest::addColumn<bool>("wechat");
    QTest::addColumn<bool>("qq");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("images");
    // Titles and images are parallel lists. WeChat adds two leading entries and QQ the next two,
    // and the Sina and copy-link entries are always the last two.
    QTest::newRow("both installed") << true << true
                                    << QStringList{"微信好友", "朋友圈", "QQ空间", "QQ好友", "新浪微博", "复制链接"}
                                    << QStringList{"personal_center_wechat", "personal_center_circle_of_friends",
                                                   "personal_center_qq zone", "personal_center_qq",
                                                   "personal_center_sina", "personal_center_copy"};
    QTest::newRow("only WeChat") << true << false << QStringList{"微信好友", "朋友圈", "新浪微博", "复制链接"}
                                 << QStringList{"personal_center_wechat", "personal_center_circle_of_friends",
                                                "personal_center_sina", "personal_center_copy"};
    QTest::newRow("only QQ") << false << true << QStringList{"QQ空间", "QQ好友", "新浪微博", "复制链接"}
                             << QStringList{"personal_center_qq zone", "personal_center_qq", "personal_center_sina",
                                            "personal_center_copy"};
    QTest::newRow("neither") << false << false << QStringList{"新浪微博", "复制链接"}
                             << QStringList{"personal_center_sina", "personal_center_copy"};
}

void tst_QNBaseViewController::shareLists()
{
    QFETCH(bool, wechat);
    QFETCH(bool, qq);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, images);
    QNBaseViewController screen;
    // Asked afresh on every call.
    QCOMPARE(screen.shareTypeTitles().size(), 6);
    SocialService::sharedService().setInstalled(SocialService::WeChat, wechat);
    SocialService::sharedService().setInstalled(SocialService::QQ, qq);
    QCOMPARE(screen.shareTypeTitles(), titles);
    QCOMPARE(screen.shareTypeImages(), images);
}

void tst_QNBaseViewController::twoLineTitle_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("one line") << QStringLiteral("浦发银行") << QStringList{"浦发银行"};
    QTest::newRow("name and code") << QStringLiteral("浦发银行\nSH:600000") << QStringList{"浦发银行", "SH:600000"};
    QTest::newRow("three parts") << QStringLiteral("浦发银行\nSH:600000\n停牌")
                                 << QStringList{"浦发银行", "SH:600000", "停牌"};
    // The multi-line label is rich text, so the name must be escaped. Parsing it back must give
    // the literal "<b>A&B</b>", not bold text.
    QTest::newRow("markup in a name stays text") << QStringLiteral("<b>A&B</b>\nSZ:000001")
                                                 << QStringList{"<b>A&B</b>", "SZ:000001"};
    // An empty title counts as one empty line, so it takes the plain-text branch below.
    QTest::newRow("empty title") << QString() << QStringList{QString()};
}

void tst_QNBaseViewController::twoLineTitle()
{
    QFETCH(QString, title);
    QFETCH(QStringList, lines);
    QNBaseViewController screen;
    screen.setTitle(title);
    // Replaces the title view with a centred QLabel. A single line is plain text in the bar's
    // title font, and several lines become HTML with one block per line.
    screen.configureTwoLinesTitle();
    auto *label = qobject_cast<QLabel *>(screen.navigationItem()->titleView());
    QVERIFY(label);
    QVERIFY(label->alignment() & Qt::AlignHCenter);
    const NavigationBar::Appearance &look = NavigationBar::appearance();
    if (lines.size() == 1) {
        QCOMPARE(label->textFormat(), Qt::PlainText);
        QCOMPARE(label->text(), lines.first());
        QCOMPARE(label->font().family(), look.titleFont.family());
        return;
    }
    QTextDocument doc;
    // Parses the label's HTML back into a document so each line can be checked as its own block
    // with its own format.
    doc.setHtml(label->text());
    QCOMPARE(doc.blockCount(), lines.size());
    const QFont small = Fonts::systemFontOfSize(12);
    for (int i = 0; i < lines.size(); ++i) {
        const QTextBlock block = doc.findBlockByNumber(i);
        QCOMPARE(block.text(), lines.at(i));
        const QTextCharFormat format = block.begin().fragment().charFormat();
        QCOMPARE(format.foreground().color(), look.titleColor);
        // The first line uses the bar's title font and every later line the 12-size system font.
        const QFont expected = i == 0 ? look.titleFont : small;
        QCOMPARE(format.font().family(), expected.family());
        // A font set by points has pixelSize -1, so the size is compared in whichever unit the
        // expected font was set.
        if (expected.pixelSize() > 0)
            QCOMPARE(format.font().pixelSize(), expected.pixelSize());
        else
            QCOMPARE(format.font().pointSizeF(), expected.pointSizeF());
        // The lines below the first are 10 points apart.
        if (i > 0 && i + 1 < lines.size())
            QCOMPARE(block.blockFormat().bottomMargin(), 10.0);
    }
    QVERIFY(label->width() > 0);
}

void tst_QNBaseViewController::loadingSetsWhiteBackgroundAndDarkHud()
{
    // Sets the opposite defaults first, so the checks below show that building the screen switches
    // them to StyleDark and AnimationNative.
    ProgressHUD::setDefaultStyle(ProgressHUD::StyleLight);
    ProgressHUD::setDefaultAnimationType(ProgressHUD::AnimationFlat);
    QNBaseViewController screen;
    QWidget *view = screen.view();
    QVERIFY(view->autoFillBackground());
    QCOMPARE(view->palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(ProgressHUD::defaultStyle(), ProgressHUD::StyleDark);
    QCOMPARE(ProgressHUD::defaultAnimationType(), ProgressHUD::AnimationNative);
    QCOMPARE(screen.preferredStatusBarStyle(), QNBaseViewController::StatusBarStyle::LightContent);
}

void tst_QNBaseViewController::themeHookRunsOnEveryAppearance()
{
    ThemedScreen screen;
    for (int i = 0; i < 2; ++i) {
        // true begins an appearance and false a disappearance. Two full show-hide cycles are
        // expected to give two hook calls.
        screen.beginAppearanceTransition(true, false);
        screen.endAppearanceTransition();
        screen.beginAppearanceTransition(false, false);
        screen.endAppearanceTransition();
    }
    QCOMPARE(screen.themes, 2);
}

VELKO_TEST_MAIN(tst_QNBaseViewController)
#include "tst_qnbaseviewcontroller.moc"
