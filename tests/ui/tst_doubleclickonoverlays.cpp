// A double click on an overlay that closes at the first click (an alert, an action
// sheet, the share sheet): the overlay answers once, and the screen it uncovers gets
// neither the second press nor its release. Once the double-click interval is over,
// the screen takes clicks again.
#include "platform/system/SocialService.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/PointerShield.h"
#include "support/TestMain.h"
#include "ui/QNBaseViewController.h"
#include "ui/QNShareAnimationView.h"

#include <QMouseEvent>
#include <QPointer>
#include <QtTest>

namespace {

// The screen under the overlays: it counts what the pointer gives it.
class Screen : public QWidget
{
public:
    using QWidget::QWidget;
    int presses = 0;
    int doubleClicks = 0;
    int releases = 0;
    int total() const { return presses + doubleClicks + releases; }

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
    void mouseDoubleClickEvent(QMouseEvent *) override { ++doubleClicks; }
    void mouseReleaseEvent(QMouseEvent *) override { ++releases; }
};

enum class Overlay { Alert, AlertShowingTheNext, Sheet, ShareSheet };

} // namespace

Q_DECLARE_METATYPE(Overlay)

class tst_DoubleClickOnOverlays : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void doubleClickAnswersOnce_data();
    void doubleClickAnswersOnce();
    void screenTakesClicksAfterTheInterval();
    void keysAndCodeHoldNothing();
    void doubleClickOnAnOpenerLeavesTheSheetUp_data();
    void doubleClickOnAnOpenerLeavesTheSheetUp();

private:
    // Shows `overlay` over the screen; the point to click for `target` ("" for beside the buttons).
    QPoint show(Overlay overlay, const QString &target);

    QWidget *m_window = nullptr;
    Screen *m_screen = nullptr;
    QStringList m_answers;
    int m_dismissals = 0;
};

void tst_DoubleClickOnOverlays::init()
{
    QNShareAnimationView::setAnimationsEnabled(false);
    SocialService::sharedService().setInstalled(SocialService::WeChat, true);
    SocialService::sharedService().setInstalled(SocialService::QQ, true);
    // However slow the machine, the second click comes within the interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    m_window = new QWidget;
    m_window->setFixedSize(375, 667);
    m_screen = new Screen(m_window);
    m_screen->setGeometry(m_window->rect());
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_answers.clear();
    m_dismissals = 0;
}

void tst_DoubleClickOnOverlays::cleanup()
{
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->dismissWithoutCallback();
    for (ActionSheet *sheet : ActionSheet::visibleSheets())
        sheet->dismissWithoutCallback();
    delete m_window;
    m_window = nullptr;
    PointerShield::setHoldMilliseconds(-1);
    QNShareAnimationView::setAnimationsEnabled(true);
}

QPoint tst_DoubleClickOnOverlays::show(Overlay overlay, const QString &target)
{
    QList<Button *> buttons;
    switch (overlay) {
    case Overlay::Alert:
    case Overlay::AlertShowingTheNext: {
        const bool chained = overlay == Overlay::AlertShowingTheNext;
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否删除选中自选股"), QStringLiteral("取消"),
                                    {QStringLiteral("确定")}, [this, chained](int index) {
                                        m_answers << QStringLiteral("alert %1").arg(index);
                                        if (!chained)
                                            return;
                                        // The next question comes up at the same place.
                                        auto *next = new AlertView(QStringLiteral("提示"), QStringLiteral("确定要退出登录吗？"),
                                                                   QStringLiteral("取消"), {QStringLiteral("确定")},
                                                                   [this](int i) { m_answers << QStringLiteral("next %1").arg(i); });
                                        next->setDestructiveButtonIndex(1);
                                        next->show(m_window);
                                    });
        alert->setDestructiveButtonIndex(1);
        alert->show(m_window);
        buttons = alert->findChildren<Button *>();
        break;
    }
    case Overlay::Sheet: {
        auto *sheet = new ActionSheet(QStringLiteral("选择照片来源"), QStringLiteral("取消"), QString(),
                                      {QStringLiteral("拍照"), QStringLiteral("从相册中选取")},
                                      [this](int index) { m_answers << QStringLiteral("sheet %1").arg(index); });
        sheet->showInView(m_window);
        buttons = sheet->findChildren<Button *>();
        break;
    }
    case Overlay::ShareSheet: {
        QNBaseViewController owner;
        auto *sheet = new QNShareAnimationView(owner.shareTypeTitles(), owner.shareTypeImages());
        sheet->setDidSelectShareType([this](const QString &type, int) { m_answers << type; });
        connect(sheet, &QNShareAnimationView::dismissed, this, [this] { ++m_dismissals; });
        sheet->show(m_window);
        // A target shows its image; its title is the label under it.
        if (Button *b = sheet->buttons().value(int(sheet->titles().indexOf(target))))
            return b->mapTo(m_window, b->rect().center());
        break;
    }
    }
    if (target.isEmpty())
        return QPoint(m_window->width() / 2, 40); // the dimmed area at the top
    for (Button *b : std::as_const(buttons)) {
        if (b->currentTitle() == target)
            return b->mapTo(m_window, b->rect().center());
    }
    return QPoint(-1, -1);
}

void tst_DoubleClickOnOverlays::doubleClickAnswersOnce_data()
{
    QTest::addColumn<Overlay>("overlay");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QStringList>("answers");
    QTest::addColumn<bool>("nextStillAsks"); // a question the answer showed is still open

    QTest::newRow("alert, 确定") << Overlay::Alert << "确定" << QStringList{"alert 1"} << false;
    QTest::newRow("alert, 取消") << Overlay::Alert << "取消" << QStringList{"alert 0"} << false;
    QTest::newRow("alert whose answer asks the next question") << Overlay::AlertShowingTheNext << "确定"
                                                               << QStringList{"alert 1"} << true;
    QTest::newRow("action sheet, 拍照") << Overlay::Sheet << "拍照" << QStringList{"sheet 0"} << false;
    QTest::newRow("action sheet, 取消") << Overlay::Sheet << "取消" << QStringList{"sheet 2"} << false;
    QTest::newRow("action sheet, the dimmed area") << Overlay::Sheet << "" << QStringList{"sheet 2"} << false;
    QTest::newRow("share sheet, 新浪微博") << Overlay::ShareSheet << "新浪微博" << QStringList{"sina"} << false;
    QTest::newRow("share sheet, beside the targets") << Overlay::ShareSheet << "" << QStringList() << false;
}

void tst_DoubleClickOnOverlays::doubleClickAnswersOnce()
{
    QFETCH(Overlay, overlay);
    QFETCH(QString, target);
    QFETCH(QStringList, answers);
    QFETCH(bool, nextStillAsks);

    const QPoint point = show(overlay, target);
    QVERIFY(m_window->rect().contains(point));
    // The display reports a double click as press, release, press (also as a double click), release.
    QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, {}, point);

    QCOMPARE(m_answers, answers);
    if (overlay == Overlay::ShareSheet)
        QCOMPARE(m_dismissals, 1);
    QCOMPARE(AlertView::visibleAlerts().size(), nextStillAsks ? 1 : 0);
    QVERIFY(ActionSheet::visibleSheets().isEmpty());
    QCOMPARE(m_screen->presses, 0);
    QCOMPARE(m_screen->doubleClicks, 0);
    QCOMPARE(m_screen->releases, 0);
    // Nothing went later either.
    QCoreApplication::processEvents();
    QCOMPARE(m_answers, answers);
    QCOMPARE(m_screen->total(), 0);
}

void tst_DoubleClickOnOverlays::screenTakesClicksAfterTheInterval()
{
    const QPoint point = show(Overlay::Alert, QStringLiteral("确定"));
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(m_answers, QStringList{"alert 1"});
    QVERIFY(PointerShield::over(m_window));

    // QTest's clock stamps it a double-click interval after the first.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(m_screen->presses, 1);
    QCOMPARE(m_screen->releases, 1);
    QVERIFY(!PointerShield::over(m_window));
}

// Answered from the keyboard or from code, an overlay holds nothing: the next click,
// however soon, is the user's own.
void tst_DoubleClickOnOverlays::keysAndCodeHoldNothing()
{
    const QPoint point = show(Overlay::Alert, QStringLiteral("确定"));
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QCOMPARE(m_answers, QStringList{"alert 0"});
    QVERIFY(!PointerShield::over(m_window));
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(m_screen->presses, 1);

    show(Overlay::Sheet, QString());
    ActionSheet::visibleSheets().first()->findChildren<Button *>().first()->sendTouchUpInside();
    QCOMPARE(m_answers, (QStringList{"alert 0", "sheet 0"}));
    QVERIFY(!PointerShield::over(m_window));
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(m_screen->presses, 2);
}

void tst_DoubleClickOnOverlays::doubleClickOnAnOpenerLeavesTheSheetUp_data()
{
    QTest::addColumn<QString>("under"); // the target of the sheet the opener lies under; "" for none
    QTest::newRow("opener beside the targets (a share icon in the bar)") << "";
    QTest::newRow("opener under a target (a link in a page)") << "新浪微博";
}

// A double click on what opens the share sheet (the feed's share icon, a page's
// "分享给朋友"): the first click opens it, and the second, landing on the sheet, neither
// closes it nor shares. The sheet then answers clicks as ever.
void tst_DoubleClickOnOverlays::doubleClickOnAnOpenerLeavesTheSheetUp()
{
    QFETCH(QString, under);
    QNBaseViewController owner;
    const QStringList titles = owner.shareTypeTitles();
    QPointer<QNShareAnimationView> sheet;
    int opened = 0;
    auto *opener = new Button(QStringLiteral("分享"), m_window);
    opener->resize(60, 60);
    {
        // Where the target will be once the sheet is up.
        QNShareAnimationView probe(titles, owner.shareTypeImages());
        const int index = int(titles.indexOf(under));
        opener->move(index >= 0 ? probe.buttonFrame(index).center().toPoint() - QPoint(30, 30) : QPoint(300, 10));
    }
    opener->show();
    connect(opener, &Button::touchUpInside, this, [&] {
        ++opened;
        sheet = new QNShareAnimationView(titles, owner.shareTypeImages());
        sheet->setDidSelectShareType([this](const QString &type, int) { m_answers << type; });
        connect(sheet, &QNShareAnimationView::dismissed, this, [this] { ++m_dismissals; });
        sheet->show(m_window);
    });
    const QPoint point = opener->geometry().center();

    QTest::mouseDClick(m_window->windowHandle(), Qt::LeftButton, {}, point);
    QCoreApplication::processEvents();
    QCOMPARE(opened, 1);
    QVERIFY(sheet);
    QVERIFY(sheet->isVisible());
    QCOMPARE(m_dismissals, 0);
    QCOMPARE(m_answers, QStringList());
    QCOMPARE(m_screen->total(), 0);

    // The user's next click is the sheet's again.
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, point);
    QCOMPARE(m_dismissals, 1);
    QCOMPARE(m_answers, under.isEmpty() ? QStringList() : QStringList{"sina"});
    QCOMPARE(opened, 1);
}

VELKO_TEST_MAIN(tst_DoubleClickOnOverlays)
#include "tst_doubleclickonoverlays.moc"
