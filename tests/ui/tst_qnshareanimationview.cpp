/*
 * Drives QNShareAnimationView, the overlay of share targets shown over a window, through Qt Test
 * to check which targets it lists, where it places them, and how taps, clicks during the entry
 * animation, keys and wheel turns answer it. Before each test, init builds a fixed 375 x 667
 * window with animations off and clears the recorded selections. openSheet sets which apps
 * SocialService reports installed, builds the sheet from a fresh QNBaseViewController's title and
 * image lists, records each selection callback into m_selections, and shows it over that window.
 * cleanup deletes the window and puts back the process-wide state tests change: the animation
 * flag, both installed flags and the screen size.
 */
#include "platform/foundation/Device.h"
#include "platform/system/SocialService.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "support/TestMain.h"
#include "support/WheelsHeard.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNShareAnimationView.h"

#include <QDir>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPointer>
#include <QWheelEvent>
#include <QtTest>

namespace {

// One recorded selection callback: the type string exactly as passed, which may be null, and the
// target's position in the shown list.
struct Selection {
    QString type;
    int index;
};

} // namespace

class tst_QNShareAnimationView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    // Qt Test calls init before and cleanup after every test function, once per data row, so each
    // row starts with a new window and no selections.
    void init();
    void cleanup();
    void targetsFollowInstalledApplications_data();
    void targetsFollowInstalledApplications();
    void tapReportsTypeAndDismisses_data();
    void tapReportsTypeAndDismisses();
    void tapBesideTargetsDismissesSilently();
    void clickWhileTheTargetsRise_data();
    void clickWhileTheTargetsRise();
    void keysAnswerTheSheet_data();
    void keysAnswerTheSheet();
    void typesStayWithWhatWasShown();
    void targetPastTypeListReportsNullType();
    void layoutOnOtherScreens_data();
    void layoutOnOtherScreens();
    void springEntryStaggered();
    void wheelStaysWithTheSheet_data();
    void wheelStaysWithTheSheet();
    void screenshot();

private:
    // Returns the sheet parented to m_window, as targetsFollowInstalledApplications checks, so a
    // sheet left open is deleted along with the window in cleanup.
    QNShareAnimationView *openSheet(bool wechat, bool qq);
    void tap(Button *button);
    // Recreated in every init; all hard-coded points in the tests assume its 375 x 667 size.
    QWidget *m_window = nullptr;
    // Appended to by the selection callback that openSheet installs; tests read its size to tell
    // whether a choice was reported at all.
    QList<Selection> m_selections;
};

void tst_QNShareAnimationView::init()
{
    // Static switch: with it off, the targets stand at their final places at once, which the exact
    // geometry checks rely on. Tests that need the entry turn it back on.
    QNShareAnimationView::setAnimationsEnabled(false);
    m_window = new QWidget;
    m_window->setFixedSize(375, 667);
    m_window->show();
    // Mouse and key events sent before the window is exposed could be lost, so every test waits
    // here first.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_selections.clear();
}

void tst_QNShareAnimationView::cleanup()
{
    delete m_window;
    m_window = nullptr;
    QNShareAnimationView::setAnimationsEnabled(true);
    // The installed flags live in a shared singleton, so each test's changes would leak into the
    // next test without this reset.
    SocialService::sharedService().setInstalled(SocialService::WeChat, true);
    SocialService::sharedService().setInstalled(SocialService::QQ, true);
    // Passes zeros back to Device after layoutOnOtherScreens overrides the screen size.
    Device::setScreenSize(0, 0);
}

QNShareAnimationView *tst_QNShareAnimationView::openSheet(bool wechat, bool qq)
{
    // The flags must be set before the controller below is built, because its title and image
    // lists depend on them.
    SocialService::sharedService().setInstalled(SocialService::WeChat, wechat);
    SocialService::sharedService().setInstalled(SocialService::QQ, qq);
    // The owners pass the base screen's lists, read at the moment they open the sheet.
    QNBaseViewController screen;
    // The controller is a local that ends when openSheet returns; the sheet is built from its
    // lists before then.
    auto *sheet = new QNShareAnimationView(screen.shareTypeTitles(), screen.shareTypeImages());
    sheet->setDidSelectShareType([this](const QString &type, int index) { m_selections << Selection{type, index}; });
    sheet->show(m_window);
    return sheet;
}

void tst_QNShareAnimationView::tap(Button *button)
{
    // Clicks at the center of the button in the button's own coordinates, so the press and the
    // release hit the same spot.
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// Four rows cover every install combination: the two WeChat targets come and go together, as do
// the two QQ targets, while Weibo and copy link are always listed, last. The titles, images and
// types columns run in parallel, one entry per target.
void tst_QNShareAnimationView::targetsFollowInstalledApplications_data()
{
    QTest::addColumn<bool>("wechat");
    QTest::addColumn<bool>("qq");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QStringList>("images");
    QTest::addColumn<QStringList>("types");
    QTest::newRow("WeChat and QQ") << true << true
                                   << QStringList{"微信好友", "朋友圈", "QQ空间", "QQ好友", "新浪微博", "复制链接"}
                                   << QStringList{"personal_center_wechat", "personal_center_circle_of_friends",
                                                  "personal_center_qq zone", "personal_center_qq",
                                                  "personal_center_sina", "personal_center_copy"}
                                   << QStringList{"wxsession", "wxtimeline", "qzone", "qq", "sina", "QNCopyLink"};
    QTest::newRow("WeChat only") << true << false << QStringList{"微信好友", "朋友圈", "新浪微博", "复制链接"}
                                 << QStringList{"personal_center_wechat", "personal_center_circle_of_friends",
                                                "personal_center_sina", "personal_center_copy"}
                                 << QStringList{"wxsession", "wxtimeline", "sina", "QNCopyLink"};
    QTest::newRow("QQ only") << false << true << QStringList{"QQ空间", "QQ好友", "新浪微博", "复制链接"}
                             << QStringList{"personal_center_qq zone", "personal_center_qq", "personal_center_sina",
                                            "personal_center_copy"}
                             << QStringList{"qzone", "qq", "sina", "QNCopyLink"};
    QTest::newRow("neither") << false << false << QStringList{"新浪微博", "复制链接"}
                             << QStringList{"personal_center_sina", "personal_center_copy"}
                             << QStringList{"sina", "QNCopyLink"};
}

void tst_QNShareAnimationView::targetsFollowInstalledApplications()
{
    QFETCH(bool, wechat);
    QFETCH(bool, qq);
    QFETCH(QStringList, titles);
    QFETCH(QStringList, images);
    QFETCH(QStringList, types);
    QNShareAnimationView *sheet = openSheet(wechat, qq);

    QCOMPARE(sheet->parentWidget(), m_window);
    // On top: the dimmed area beside the targets is the sheet's.
    QCOMPARE(m_window->childAt(QPoint(187, 150)), sheet);
    QCOMPARE(sheet->geometry(), QRect(0, 0, 375, 667));
    QCOMPARE(sheet->titles(), titles);
    QCOMPARE(sheet->shareTypes(), types);
    const QList<Button *> buttons = sheet->buttons();
    const QList<Label *> labels = sheet->labels();
    QCOMPARE(buttons.size(), titles.size());
    // Three targets per row: with margin 40 and gap 57.5, x is 40, 40 + 60 + 57.5 = 157.5 and 40 +
    // 2 * 117.5 = 275; rows are 140 apart. With four targets, the fourth wraps to (40, 490); only
    // as many places as there are buttons are read.
    const QList<QPoint> places{{40, 350}, {158, 350}, {275, 350}, {40, 490}, {158, 490}, {275, 490}};
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(Images::nameOf(buttons.at(i)->image()), images.at(i));
        QVERIFY(!buttons.at(i)->image().isNull());
        // 157.5 points fall on pixel 158.
        QCOMPARE(buttons.at(i)->geometry(), QRect(places.at(i), QSize(60, 60)));
        QCOMPARE(labels.at(i)->text(), titles.at(i));
        QCOMPARE(labels.at(i)->textColor(), QColor(Qt::white));
        // Each label is centered on its button, allowing one pixel for rounding.
        QVERIFY(qAbs(labels.at(i)->geometry().center().x() - buttons.at(i)->geometry().center().x()) <= 1);
        // Each label sits 70 below its button's top, which is 10 below the 60-pixel button.
        QCOMPARE(labels.at(i)->y(), places.at(i).y() + 70);
    }
}

// The index is the position in the filtered list, so one type moves with what is installed: sina
// is 4 with both apps, 2 with WeChat only and 0 with neither.
void tst_QNShareAnimationView::tapReportsTypeAndDismisses_data()
{
    QTest::addColumn<bool>("wechat");
    QTest::addColumn<bool>("qq");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("type");
    QTest::newRow("all: WeChat friends") << true << true << 0 << "wxsession";
    QTest::newRow("all: WeChat moments") << true << true << 1 << "wxtimeline";
    QTest::newRow("all: QQ Zone") << true << true << 2 << "qzone";
    QTest::newRow("all: QQ friends") << true << true << 3 << "qq";
    QTest::newRow("all: Weibo") << true << true << 4 << "sina";
    QTest::newRow("all: copy link") << true << true << 5 << "QNCopyLink";
    QTest::newRow("WeChat only: Weibo") << true << false << 2 << "sina";
    QTest::newRow("QQ only: QQ friends") << false << true << 1 << "qq";
    QTest::newRow("neither: Weibo") << false << false << 0 << "sina";
    QTest::newRow("neither: copy link") << false << false << 1 << "QNCopyLink";
}

void tst_QNShareAnimationView::tapReportsTypeAndDismisses()
{
    QFETCH(bool, wechat);
    QFETCH(bool, qq);
    QFETCH(int, index);
    QFETCH(QString, type);
    // QPointer becomes null once the sheet is deleted; QTRY_VERIFY below keeps the event loop
    // running until that happens, since deletion may come after the tap returns.
    QPointer<QNShareAnimationView> sheet = openSheet(wechat, qq);
    QSignalSpy dismissed(sheet.data(), &QNShareAnimationView::dismissed);
    tap(sheet->buttons().at(index));
    QCOMPARE(m_selections.size(), 1);
    QCOMPARE(m_selections.first().type, type);
    QCOMPARE(m_selections.first().index, index);
    // The dismissed signal has already fired once by the time the tap returns, before the sheet is
    // gone.
    QCOMPARE(dismissed.size(), 1);
    QTRY_VERIFY(sheet.isNull());
}

void tst_QNShareAnimationView::tapBesideTargetsDismissesSilently()
{
    QPointer<QNShareAnimationView> sheet = openSheet(true, true);
    // Clicks the sheet itself on its dimmed area above the targets: it must close with no
    // callback.
    QTest::mouseClick(sheet.data(), Qt::LeftButton, {}, QPoint(187, 150));
    QVERIFY(m_selections.isEmpty());
    QTRY_VERIFY(sheet.isNull());

    // A title is not a target either.
    sheet = openSheet(true, true);
    // With no position given, the click lands at the label's center.
    QTest::mouseClick(sheet->labels().at(0), Qt::LeftButton);
    QVERIFY(m_selections.isEmpty());
    QTRY_VERIFY(sheet.isNull());
}

void tst_QNShareAnimationView::clickWhileTheTargetsRise_data()
{
    QTest::addColumn<int>("moment");   // of the press, in milliseconds since the sheet was shown
    QTest::addColumn<int>("target");   // the one clicked; -1: none, beside them
    QTest::addColumn<bool>("onPress"); // under the press (and risen off by the release), else under the release
    // Both 100 and 300 ms fall in the first half second, while the targets are still moving fast.
    QTest::newRow("pressed on WeChat friends, risen off by the release") << 100 << 0 << true;
    QTest::newRow("pressed on Weibo, risen off by the release") << 300 << 4 << true;
    QTest::newRow("WeChat friends risen under the release") << 100 << 0 << false;
    QTest::newRow("Weibo risen under the release") << 300 << 4 << false;
    QTest::newRow("beside the targets") << 100 << -1 << true;
}

// In the first half second the targets spring up fast: one moves a good way between
// the press and the release of a click. The click chooses the target the user saw
// under the pointer, at the press or else at the release; one beside them closes the
// sheet without a choice. The entry's clock is set, not waited for.
void tst_QNShareAnimationView::clickWhileTheTargetsRise()
{
    QFETCH(int, moment);
    QFETCH(int, target);
    QFETCH(bool, onPress);
    // Entry-clock time between press and release; the clock is set by hand, so it is exact.
    constexpr int kPressed = 40; // from the press to the release
    // Turns on the entry animation, overriding init; cleanup turns it back on for the next test.
    QNShareAnimationView::setAnimationsEnabled(true);
    QPointer<QNShareAnimationView> sheet = openSheet(true, true);
    // findChild returns the first matching child; the test takes it as the entry group that moves
    // the targets.
    auto *entry = sheet->findChild<QParallelAnimationGroup *>();
    QVERIFY(entry);
    // Paused so the targets move only when setCurrentTime is called, never with wall time.
    entry->pause();
    // Lists the titles of the buttons whose current geometry contains the point; an empty list
    // means the point is over no target.
    const auto under = [&sheet](QPoint point) {
        QStringList titles;
        for (int i = 0; i < sheet->buttons().size(); ++i) {
            if (sheet->buttons().at(i)->geometry().contains(point))
                titles << sheet->titles().at(i);
        }
        return titles;
    };
    QPoint point(187, 150);
    // The point is the target's center at the moment it should be under the pointer. For row
    // "WeChat friends risen under the release", the clock goes to 140 to take the center, then
    // back to 100 for the press, when that button is still below the point.
    if (target >= 0) {
        entry->setCurrentTime(onPress ? moment : moment + kPressed);
        point = sheet->buttons().at(target)->geometry().center();
    }
    const QStringList title = target >= 0 ? QStringList{sheet->titles().at(target)} : QStringList();
    // Taken now because the sheet is deleted once the click is over.
    const QStringList types = sheet->shareTypes();
    entry->setCurrentTime(moment);
    // Confirms the setup: the target is under the press only in onPress rows, and nothing is under
    // a point beside the targets.
    QCOMPARE(under(point), onPress ? title : QStringList());
    QWindow *window = m_window->windowHandle();

    // Sent to the window handle in window coordinates, so Qt finds the widget under the pointer
    // itself, as it would for real input.
    QTest::mousePress(window, Qt::LeftButton, {}, sheet->mapTo(m_window, point));
    entry->setCurrentTime(moment + kPressed);
    // After the clock advances, the opposite holds, so each click meets its target at only one
    // end.
    QCOMPARE(under(point), onPress ? QStringList() : title);
    QTest::mouseRelease(window, Qt::LeftButton, {}, sheet->mapTo(m_window, point));

    if (target >= 0) {
        QCOMPARE(m_selections.size(), 1);
        QCOMPARE(m_selections.first().index, target);
        QCOMPARE(m_selections.first().type, types.at(target));
    } else {
        QVERIFY(m_selections.isEmpty());
    }
    QTRY_VERIFY(sheet.isNull());
}

void tst_QNShareAnimationView::keysAnswerTheSheet_data()
{
    // Keys are sent in order; the second column is the index expected in the callback.
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<int>("chosen"); // -1: none

    QTest::newRow("Escape closes it as a tap beside the targets") << QList<int>{Qt::Key_Escape} << -1;
    QTest::newRow("Enter alone shares nothing") << QList<int>{Qt::Key_Return} << -1;
    QTest::newRow("an arrow picks the first, Enter taps it") << QList<int>{Qt::Key_Right, Qt::Key_Return} << 0;
    // The first Tab moves to index 0, so three Tabs reach index 2.
    QTest::newRow("Tab walks on, Space taps") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Space} << 2;
    // With three targets per row, Down from index 0 moves to index 3.
    QTest::newRow("down a row") << QList<int>{Qt::Key_Right, Qt::Key_Down, Qt::Key_Enter} << 3;
}

void tst_QNShareAnimationView::keysAnswerTheSheet()
{
    QFETCH(QList<int>, keys);
    QFETCH(int, chosen);

    // The screen under the sheet has a text field with the focus: it hears none of the keys.
    auto *field = new QLineEdit(m_window);
    field->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    field->setFocus();
    QPointer<QNShareAnimationView> sheet = openSheet(true, true);
    for (int key : std::as_const(keys))
        QTest::keyClick(m_window->windowHandle(), Qt::Key(key));
    // Space would type into the field, so an empty field shows no key got through.
    QVERIFY(field->text().isEmpty());

    // The full list, since the sheet was opened with both apps installed.
    const QStringList types{"wxsession", "wxtimeline", "qzone", "qq", "sina", "QNCopyLink"};
    if (chosen >= 0) {
        QCOMPARE(m_selections.size(), 1);
        QCOMPARE(m_selections.first().index, chosen);
        QCOMPARE(m_selections.first().type, types.at(chosen));
    } else {
        QVERIFY(m_selections.isEmpty());
    }
    // Only a choice or Escape closes the sheet; Enter with no target picked leaves it open.
    const bool closed = chosen >= 0 || keys.contains(Qt::Key_Escape);
    // Closing may delete the sheet or only hide it first; either counts.
    QCOMPARE(sheet.isNull() || !sheet->isVisible(), closed);
    // After the sheet closes, focus must be back in the field it had before.
    if (closed)
        QVERIFY(field->hasFocus());
    else
        sheet->dismiss();
}

// Types are fixed when the sheet is built. Changing the installed flags afterwards must not change
// what a shown target reports: in the second half, index 1 is copy link with neither app, and
// would be wxtimeline if the list were rebuilt with WeChat now installed.
void tst_QNShareAnimationView::typesStayWithWhatWasShown()
{
    QNShareAnimationView *sheet = openSheet(true, true);
    // WeChat is removed while the sheet is up: the first target is still the one titled "微信好友".
    SocialService::sharedService().setInstalled(SocialService::WeChat, false);
    tap(sheet->buttons().at(0));
    QCOMPARE(m_selections.size(), 1);
    QCOMPARE(m_selections.first().type, QStringLiteral("wxsession"));

    m_selections.clear();
    sheet = openSheet(false, false);
    SocialService::sharedService().setInstalled(SocialService::WeChat, true);
    tap(sheet->buttons().at(1));
    QCOMPARE(m_selections.first().type, QStringLiteral("QNCopyLink"));
}

void tst_QNShareAnimationView::targetPastTypeListReportsNullType()
{
    SocialService::sharedService().setInstalled(SocialService::WeChat, false);
    SocialService::sharedService().setInstalled(SocialService::QQ, false);
    // Three titles against a type list that has only two entries with neither app installed (sina,
    // QNCopyLink), so target 2 has no type; the third image reuses the copy image.
    auto *sheet = new QNShareAnimationView({"新浪微博", "复制链接", "更多"},
                                           {"personal_center_sina", "personal_center_copy", "personal_center_copy"});
    sheet->setDidSelectShareType([this](const QString &type, int index) { m_selections << Selection{type, index}; });
    sheet->show(m_window);
    tap(sheet->buttons().at(2));
    QCOMPARE(m_selections.size(), 1);
    // The type must be a null QString, not just an empty one, while the index is still reported.
    QVERIFY(m_selections.first().type.isNull());
    QCOMPARE(m_selections.first().index, 2);
}

void tst_QNShareAnimationView::layoutOnOtherScreens_data()
{
    QTest::addColumn<QSize>("screen");
    QTest::addColumn<double>("margin");
    QTest::addColumn<double>("gap");
    QTest::addColumn<double>("row0");
    QTest::addColumn<double>("row1");
    // In each row, 2 * margin + 3 * 60 + 2 * gap equals the width, while margin and both rows
    // scale with height. For 320 x 568: 40 * 568 / 667 = 34.0630, 350 * 568 / 667 = 298.0510, 490
    // * 568 / 667 = 417.2714, and gap = (320 - 180 - 68.126) / 2 = 35.9370.
    QTest::newRow("320 x 568") << QSize(320, 568) << 34.0630 << 35.9370 << 298.0510 << 417.2714;
    QTest::newRow("375 x 667") << QSize(375, 667) << 40.0 << 57.5 << 350.0 << 490.0;
    QTest::newRow("414 x 736") << QSize(414, 736) << 44.1379 << 72.8621 << 386.2069 << 540.6897;
}

void tst_QNShareAnimationView::layoutOnOtherScreens()
{
    QFETCH(QSize, screen);
    QFETCH(double, margin);
    QFETCH(double, gap);
    QFETCH(double, row0);
    QFETCH(double, row1);
    Device::setScreenSize(screen.width(), screen.height());
    // Built but never shown; the sheet takes the screen size when constructed. With four targets,
    // index 3 is the first of the second row.
    QNShareAnimationView sheet({"1", "2", "3", "4"}, {"personal_center_sina", "personal_center_sina",
                                                     "personal_center_sina", "personal_center_sina"});
    QCOMPARE(sheet.size(), screen);
    // buttonFrame gives fractional points, so positions are compared within 0.001, not exactly.
    auto near = [](double a, double b) { return qAbs(a - b) < 1e-3; };
    QVERIFY(near(sheet.buttonFrame(0).x(), margin));
    QVERIFY(near(sheet.buttonFrame(1).x(), margin + 60 + gap));
    QVERIFY(near(sheet.buttonFrame(2).x(), margin + 2 * (60 + gap)));
    QVERIFY(near(sheet.buttonFrame(0).y(), row0));
    QVERIFY(near(sheet.buttonFrame(3).y(), row1));
    QVERIFY(near(sheet.buttonFrame(3).x(), margin));
    QCOMPARE(sheet.buttonFrame(0).size(), QSizeF(60, 60));
}

void tst_QNShareAnimationView::springEntryStaggered()
{
    QNShareAnimationView::setAnimationsEnabled(true);
    QNShareAnimationView *sheet = openSheet(true, true);
    // The entry is running as soon as show returns.
    QVERIFY(sheet->isAnimating());
    // Every target starts 400 points below its place; they rise one after the other.
    QCOMPARE(sheet->buttons().first()->y(), 350 + 400);
    QCOMPARE(sheet->labels().last()->y(), 490 + 70 + 400);
    QTRY_VERIFY(sheet->buttons().first()->y() < sheet->labels().last()->y() - 140);
    // Waits up to five seconds for the whole entry, then checks that the first and last targets
    // land exactly on their final places.
    QTRY_VERIFY_WITH_TIMEOUT(!sheet->isAnimating(), 5000);
    QCOMPARE(sheet->buttons().first()->pos(), QPoint(40, 350));
    QCOMPARE(sheet->labels().last()->y(), 490 + 70);
    QCOMPARE(sheet->buttons().last()->pos(), QPoint(275, 490));
}

void tst_QNShareAnimationView::wheelStaysWithTheSheet_data()
{
    QTest::addColumn<bool>("screenIsTheWindow");
    QTest::newRow("over a window") << false;
    QTest::newRow("over a screen shown alone") << true;
}

// A turn of the wheel anywhere over the sheet (a target, a title, the dimmed screen
// around them) is the sheet's: the list of the screen under it stands still (a
// screen's root hands a turn that comes up to it to the list beneath the pointer),
// no turn goes on to the window, and the sheet stays open.
void tst_QNShareAnimationView::wheelStaysWithTheSheet()
{
    QFETCH(bool, screenIsTheWindow);
    // The screen's root view is either placed inside m_window or, in the second row, shown as a
    // top-level window of its own.
    auto screen = std::make_unique<ViewController>();
    QWidget *root = screen->view();
    auto *list = new ScrollView(root);
    list->setGeometry(0, 0, 375, 667);
    // 60 rows of height 49 at 50-pixel steps fill the 3000-tall content, so the list can scroll
    // and any turn it takes would move its offset.
    list->setContentSize(QSizeF(375, 3000));
    for (int row = 0; row < 60; ++row)
        (new QWidget(list->contentView()))->setGeometry(0, row * 50, 375, 49);
    QWidget *window = m_window;
    if (screenIsTheWindow) {
        root->resize(375, 667);
        root->show();
        QVERIFY(QTest::qWaitForWindowExposed(root));
        window = root;
    } else {
        root->setParent(m_window);
        root->setGeometry(0, 0, 375, 667);
        root->show();
    }
    // Set here because openSheet is not used: the sheet must be shown over whichever window this
    // row picked.
    SocialService::sharedService().setInstalled(SocialService::WeChat, true);
    SocialService::sharedService().setInstalled(SocialService::QQ, true);
    QNBaseViewController titles;
    QPointer<QNShareAnimationView> sheet = new QNShareAnimationView(titles.shareTypeTitles(), titles.shareTypeImages());
    sheet->show(window);
    // The sheet must belong to the chosen window, so the wheel checks below run over it.
    QCOMPARE(sheet->window(), window);

    WheelsHeard windowHears;
    // The filter counts the wheel events that reach the window; that count must stay zero.
    window->installEventFilter(&windowHears);
    const QList<QWidget *> parts{sheet->buttons().at(0), sheet->labels().at(2), sheet->buttons().last()};
    // Two points on the dimmed area, one above the targets and one at the lower left beside them,
    // plus the centers of a button, a label and the last button.
    QList<QPoint> points{QPoint(187, 150), QPoint(20, 600)};
    for (QWidget *part : parts)
        points << part->mapTo(window, part->rect().center());
    QStringList letThrough;
    for (const QPoint &point : std::as_const(points)) {
        QWidget *under = window->childAt(point);
        // Every test point must hit the sheet or one of its children, never the list underneath.
        QVERIFY(under == sheet || sheet->isAncestorOf(under));
        // 120 is one notch in Qt's angle units: one notch each way, three notches at once, and a
        // horizontal turn.
        for (const QPoint &turn : {QPoint(0, -120), QPoint(0, -360), QPoint(-120, 0), QPoint(0, 120)}) {
            // As from the window system: up from the widget under the pointer to the
            // first one that takes it.
            QWheelEvent event(under->mapFrom(window, QPointF(point)), window->mapToGlobal(QPointF(point)), QPoint(),
                              turn, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
            // Marked spontaneous so QApplication handles it as input from the window system rather
            // than as a synthetic event.
            QSpontaneKeyEvent::setSpontaneous(&event);
            qApp->notify(under, &event);
            // An event still unaccepted after delivery went unclaimed; its turn and point are
            // recorded so the final comparison names each one.
            if (!event.isAccepted())
                letThrough << QStringLiteral("%1,%2 at %3,%4").arg(turn.x()).arg(turn.y()).arg(point.x()).arg(point.y());
        }
        // Checked after each point's turns: the list underneath must not have scrolled.
        QCOMPARE(list->contentOffset(), QPointF(0, 0));
    }
    QCOMPARE(letThrough, QStringList());
    QCOMPARE(windowHears.wheels, 0);
    QVERIFY(sheet && sheet->isVisible());
    QVERIFY(m_selections.isEmpty());
    window->removeEventFilter(&windowHears);
    // In the row where root is the window, the sheet is not under m_window, so cleanup would not
    // delete it; this deletes it here in both rows.
    delete sheet.data();
}

void tst_QNShareAnimationView::screenshot()
{
    // A plain light background under the sheet, so the grab shows the dimmed overlay against
    // something.
    auto *background = new QWidget(m_window);
    background->setGeometry(m_window->rect());
    background->setStyleSheet(QStringLiteral("background-color: #f4f4f4;"));
    background->show();
    // Animations are off from init, so the targets are at their final places when the window is
    // grabbed.
    openSheet(true, true);
    const QImage image = m_window->grab().toImage();
    QVERIFY(!image.isNull());
    // A fixed name in the temporary directory, overwritten on every run; the path is printed so it
    // can be found.
    const QString path = QDir::temp().filePath(QStringLiteral("velko_sharesheet.png"));
    QVERIFY(image.save(path));
    qInfo("screenshot: %s", qPrintable(path));
}

VELKO_TEST_MAIN(tst_QNShareAnimationView)
#include "tst_qnshareanimationview.moc"
