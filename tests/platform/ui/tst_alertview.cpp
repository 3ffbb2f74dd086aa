/*
 * Tests AlertView and ActionSheet, whose pointers both convert to ModalButtonOverlay, covering
 * four areas: how button indexes are numbered, taps made by code and by mouse, answers given from
 * the keyboard, and the focus ring as it is painted. Each test gets a fresh 375x667 window from
 * init. Answers arrive through the callback passed at construction, into a list or counter on the
 * test's stack, so checks compare which indexes arrived and how often. Colour checks read the
 * pixels that were drawn, not widget state. cleanup closes any overlay still listed as visible,
 * then deletes the window.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QtTest>

// Qt Test runs init before and cleanup after each private slot below; slots named with _data feed
// rows to the slot of the same name.
class tst_AlertView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void alertIndexes_data();
    void alertIndexes();
    void alertShowsOverWindowAndGoesAway();
    void alertRealTapCallsBack();
    void alertOutOfRangeIsIgnored_data();
    void alertOutOfRangeIsIgnored();
    void alertAnswersOnce();
    void alertWithoutWindowIsStillTappable();
    void alertDrawsTheDestructiveButtonRed_data();
    void alertDrawsTheDestructiveButtonRed();
    void keysAnswer_data();
    void keysAnswer();
    void keysMoveAPaintedFocus_data();
    void keysMoveAPaintedFocus();
    void sheetIndexes_data();
    void sheetIndexes();
    void sheetTapCallsBackOnce();
    void sheetOutsideTapIsCancel();
    void sheetOutOfRangeIsIgnored();

private:
    // A text field of the screen under the overlays, holding the keyboard focus; null
    // when the window could not be made active.
    QLineEdit *focusedField();
    // An action sheet (`sheet`) or an alert over the window; its answers go to `answers`.
    ModalButtonOverlay *showQuestion(bool sheet, const QString &cancel, const QStringList &others, int destructive,
                                     QList<int> *answers);

    // The window under test, made in init and deleted in cleanup; a test that deletes it early
    // must also set it to null so the delete in cleanup does nothing.
    QWidget *m_window = nullptr;
};

// Adds a line edit to the window and focuses it only once the window is active, so the field
// really holds the keyboard focus when keys are sent. The field belongs to m_window and goes with
// it in cleanup.
QLineEdit *tst_AlertView::focusedField()
{
    auto *field = new QLineEdit(m_window);
    field->show();
    m_window->activateWindow();
    // Returns null instead of failing here, because QVERIFY only works inside the test slot;
    // callers verify the result themselves.
    if (!QTest::qWaitForWindowActive(m_window))
        return nullptr;
    field->setFocus();
    return field;
}

// Builds the overlay for the keyboard tests. Every answered index is appended to *answers, so the
// list must outlive the overlay. A sheet ignores `destructive` and gets no destructive title. An
// alert has its destructive index set before show.
ModalButtonOverlay *tst_AlertView::showQuestion(bool sheet, const QString &cancel, const QStringList &others,
                                                int destructive, QList<int> *answers)
{
    // Captures the list's pointer by value, so the lambda stays valid after this function returns.
    const auto record = [answers](int i) { *answers << i; };
    if (sheet) {
        auto *actionSheet = new ActionSheet(QString(), cancel, QString(), others, record);
        actionSheet->showInView(m_window);
        return actionSheet;
    }
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("确定要退出登录吗？"), cancel, others, record);
    alert->setDestructiveButtonIndex(destructive);
    alert->show(m_window);
    return alert;
}

// The overlays' geometry is later compared with this window's rect, so its size fixes what a full
// cover means.
void tst_AlertView::init()
{
    m_window = new QWidget;
    m_window->resize(375, 667);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_AlertView::cleanup()
{
    // Overlays still open here have callbacks that capture locals of a test slot that has already
    // returned; they are closed through dismissWithoutCallback rather than answered.
    for (AlertView *a : AlertView::visibleAlerts())
        a->dismissWithoutCallback();
    for (ActionSheet *s : ActionSheet::visibleSheets())
        s->dismissWithoutCallback();
    // Also deletes any field added by focusedField, since it is a child of the window.
    delete m_window;
    m_window = nullptr;
}

// titles is the expected button order: the cancel title first when there is one, then the others.
// cancelIndex is -1 when cancel is a null QString. For example, "cancel and one" gives {取消, 确定}
// with cancel at 0.
void tst_AlertView::alertIndexes_data()
{
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("cancelIndex");
    QTest::newRow("cancel and one") << QStringLiteral("取消") << QStringList{QStringLiteral("确定")}
                                    << QStringList{QStringLiteral("取消"), QStringLiteral("确定")} << 0;
    // A lone cancel title still makes one button, at index 0.
    QTest::newRow("cancel only") << QStringLiteral("确定") << QStringList() << QStringList{QStringLiteral("确定")} << 0;
    QTest::newRow("no cancel") << QString() << QStringList{QStringLiteral("现在更新"), QStringLiteral("下次再说")}
                               << QStringList{QStringLiteral("现在更新"), QStringLiteral("下次再说")} << -1;
    // No titles at all gives zero buttons and no cancel index.
    QTest::newRow("no buttons") << QString() << QStringList() << QStringList() << -1;
}

// Checks the numbering without showing the alert. buttonTitleAtIndex must answer an empty string
// both one past the end and at -1.
void tst_AlertView::alertIndexes()
{
    QFETCH(QString, cancel);
    QFETCH(QStringList, others);
    QFETCH(QStringList, titles);
    QFETCH(int, cancelIndex);
    // The four-argument constructor takes no callback; none is needed because nothing is tapped.
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否删除选中自选股"), cancel, others);
    QCOMPARE(alert->buttonTitles(), titles);
    QCOMPARE(alert->numberOfButtons(), titles.size());
    QCOMPARE(alert->cancelButtonIndex(), cancelIndex);
    for (int i = 0; i < titles.size(); ++i)
        QCOMPARE(alert->buttonTitleAtIndex(i), titles.at(i));
    QVERIFY(alert->buttonTitleAtIndex(titles.size()).isEmpty());
    QVERIFY(alert->buttonTitleAtIndex(-1).isEmpty());
    // Never shown, so it is deleted directly.
    delete alert;
}

// show parents the alert into the given window and sizes it to the window's whole rect. Tapping
// index 1 calls back with 1 and at once removes the alert from visibleAlerts. The object's
// destruction is polled with QTRY_VERIFY, which gives the event loop time to run.
void tst_AlertView::alertShowsOverWindowAndGoesAway()
{
    QList<int> taps;
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("是否删除选中自选股"), QStringLiteral("取消"),
                                {QStringLiteral("确定")}, [&](int i) { taps << i; });
    // The QPointer turns null when the alert is destroyed, so deletion is detected without
    // touching a dangling pointer.
    QPointer<AlertView> guard(alert);
    alert->show(m_window);
    QVERIFY(alert->isShown());
    QCOMPARE(alert->window(), m_window);
    QCOMPARE(alert->geometry(), m_window->rect());
    QVERIFY(alert->isVisible());
    QCOMPARE(AlertView::visibleAlerts(), QList<AlertView *>{alert});
    // tapButton returns true for an index in range and passes that index to the callback.
    QVERIFY(alert->tapButton(1));
    QCOMPARE(taps, QList<int>{1});
    QVERIFY(AlertView::visibleAlerts().isEmpty());
    QTRY_VERIFY(!guard);
}

// Clicks a real Button child instead of calling tapButton. A cancel title plus one other makes
// exactly two Buttons, and the one titled 确定 must report index 1.
void tst_AlertView::alertRealTapCallsBack()
{
    QList<int> taps;
    auto *alert = new AlertView(QStringLiteral("提示"), QString(), QStringLiteral("取消"),
                                {QStringLiteral("确定")}, [&](int i) { taps << i; });
    alert->show(m_window);
    // findChildren searches recursively, so buttons nested inside the alert's own layout widgets
    // are found too.
    const QList<Button *> buttons = alert->findChildren<Button *>();
    QCOMPARE(buttons.size(), 2);
    Button *ok = nullptr;
    for (Button *b : buttons)
        if (b->currentTitle() == QStringLiteral("确定"))
            ok = b;
    QVERIFY(ok);
    // The position is in the button's own coordinates, so its rect's center always lands on it.
    QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
    QCOMPARE(taps, QList<int>{1});
}

// With a cancel title and 确定 there are two buttons, indexes 0 and 1. So -1, 2 and 1000 are all out
// of range.
void tst_AlertView::alertOutOfRangeIsIgnored_data()
{
    QTest::addColumn<int>("index");
    QTest::newRow("negative") << -1;
    QTest::newRow("one past the end") << 2;
    QTest::newRow("far past the end") << 1000;
}

// An out-of-range tap returns false, makes no call and leaves the alert visible and listed.
// cleanup then closes it.
void tst_AlertView::alertOutOfRangeIsIgnored()
{
    QFETCH(int, index);
    int calls = 0;
    auto *alert = new AlertView(QStringLiteral("提示"), QString(), QStringLiteral("取消"), {QStringLiteral("确定")},
                                [&](int) { ++calls; });
    alert->show(m_window);
    QVERIFY(!alert->tapButton(index));
    QCOMPARE(calls, 0);
    QVERIFY(alert->isVisible());
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
}

// With only a cancel title, the single button is index 0. After the first answer a second tap
// returns false and calls nothing.
void tst_AlertView::alertAnswersOnce()
{
    int calls = 0;
    auto *alert = new AlertView(QString(), QStringLiteral("m"), QStringLiteral("好"), {}, [&](int) { ++calls; });
    alert->show(m_window);
    QVERIFY(alert->tapButton(0));
    QVERIFY(!alert->tapButton(0));
    QCOMPARE(calls, 1);
}

// With no window, show() still adds the alert to visibleAlerts, so it can be found and answered
// through that list.
void tst_AlertView::alertWithoutWindowIsStillTappable()
{
    delete m_window;
    m_window = nullptr;
    int tapped = -1;
    auto *alert = new AlertView(QStringLiteral("新版本"), QString(), QStringLiteral("下次再说"),
                                {QStringLiteral("现在更新")}, [&](int i) { tapped = i; });
    alert->show();
    QVERIFY(alert->isShown());
    QCOMPARE(AlertView::visibleAlerts().size(), 1);
    QVERIFY(AlertView::visibleAlerts().first()->tapButton(0));
    QCOMPARE(tapped, 0);
}

// setDestructiveButtonIndex keeps 0 (the cancel button) and 1, but 2, past the two buttons, reads
// back as -1.
void tst_AlertView::alertDrawsTheDestructiveButtonRed_data()
{
    QTest::addColumn<int>("destructive");
    QTest::addColumn<int>("expected");
    QTest::newRow("none") << -1 << -1;
    QTest::newRow("the confirming button") << 1 << 1;
    QTest::newRow("the cancel button") << 0 << 0;
    QTest::newRow("out of range is none") << 2 << -1;
}

// What the user sees: the destructive button's title in red, every other in blue.
void tst_AlertView::alertDrawsTheDestructiveButtonRed()
{
    // For each button, its index is found from where its title sits in buttonTitles, so the titles
    // must differ. The destructive one needs more than 20 red pixels and no blue; every other
    // needs the reverse.
    QFETCH(int, destructive);
    QFETCH(int, expected);
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("确定要退出登录吗？"), QStringLiteral("取消"),
                                {QStringLiteral("确定")});
    alert->setDestructiveButtonIndex(destructive);
    QCOMPARE(alert->destructiveButtonIndex(), expected);
    alert->show(m_window);
    const QColor red(0xff, 0x3b, 0x30);
    const QColor blue(0x00, 0x7a, 0xff);
    for (Button *button : alert->findChildren<Button *>()) {
        const bool isDestructive = alert->buttonTitles().indexOf(button->currentTitle()) == expected;
        const int reds = Screenshot::pixelsLike(button, red);
        const int blues = Screenshot::pixelsLike(button, blue);
        QVERIFY2(isDestructive ? reds > 20 && blues == 0 : blues > 20 && reds == 0,
                 qPrintable(QStringLiteral("%1: %2 red, %3 blue").arg(button->currentTitle()).arg(reds).arg(blues)));
    }
    // Only the row that marks 确定 is saved as a picture.
    if (expected == 1)
        Screenshot::save(m_window, QStringLiteral("alert_destructive"));
}

// answer is the index the callback should get; -1 means the overlay stays open. Escape gives the
// cancel index: 0 on an alert, 2 on the sheet, where cancel comes last. Return or Enter gives
// cancel when the other button is destructive, and the other button otherwise. With no cancel
// title, Escape does nothing and Enter takes the only button, 0. On a sheet, Enter picks nothing.
void tst_AlertView::keysAnswer_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<int>("destructive");
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("answer"); // -1: still open

    const QStringList confirm{QStringLiteral("确定")};
    const QStringList update{QStringLiteral("立即更新")};
    // The logout question and the watchlist's delete confirmation: "确定" cannot be taken back.
    QTest::newRow("Escape on a question") << false << "取消" << confirm << 1 << int(Qt::Key_Escape) << 0;
    QTest::newRow("Enter on a question takes the harmless answer") << false << "取消" << confirm << 1 << int(Qt::Key_Return) << 0;
    QTest::newRow("Enter on an offer takes it") << false << "下次再说" << update << -1 << int(Qt::Key_Enter) << 1;
    QTest::newRow("Escape on an offer declines") << false << "下次再说" << update << -1 << int(Qt::Key_Escape) << 0;
    QTest::newRow("Escape without a cancel button") << false << "" << QStringList{"知道了"} << -1 << int(Qt::Key_Escape) << -1;
    QTest::newRow("Enter without a cancel button") << false << "" << QStringList{"知道了"} << -1 << int(Qt::Key_Return) << 0;
    QTest::newRow("another key") << false << "取消" << confirm << 1 << int(Qt::Key_A) << -1;
    QTest::newRow("Escape on a sheet") << true << "取消" << QStringList{"拍照", "从相册中选取"} << -1 << int(Qt::Key_Escape) << 2;
    QTest::newRow("Enter on a sheet picks nothing") << true << "取消" << QStringList{"拍照", "从相册中选取"} << -1 << int(Qt::Key_Return) << -1;
}

void tst_AlertView::keysAnswer()
{
    QFETCH(bool, sheet);
    QFETCH(QString, cancel);
    QFETCH(QStringList, others);
    QFETCH(int, destructive);
    QFETCH(int, key);
    QFETCH(int, answer);

    // Focus sits in a field beneath the overlay, so a key the overlay does not take would type
    // into it.
    QLineEdit *field = focusedField();
    QVERIFY(field);
    QList<int> answers;
    QPointer<ModalButtonOverlay> guard(showQuestion(sheet, cancel, others, destructive, &answers));

    // As from the keyboard: the window hands the key to its focus.
    QTest::keyClick(m_window->windowHandle(), Qt::Key(key));
    // Holds even for Key_A, which answers nothing: the overlay keeps every key from reaching the
    // field.
    QVERIFY(field->text().isEmpty());
    // Rows that do not answer leave nothing recorded and the overlay still shown and visible.
    if (answer < 0) {
        QVERIFY(answers.isEmpty());
        QVERIFY(guard && guard->isShown() && guard->isVisible());
        return;
    }
    QCOMPARE(answers, QList<int>{answer});
    // After an answer, the overlay may be deleted or only hidden; either passes.
    QVERIFY(!guard || !guard->isVisible());
    // Back to where the user was.
    QVERIFY(field->hasFocus());
}

namespace {
// The buttons whose focus ring shows in `picture` (of `window`): the ring's stroke runs
// along the top of the button, where no title is drawn.
QStringList ringedButtons(const QImage &picture, QWidget *window, const ModalButtonOverlay *overlay)
{
    QStringList ringed;
    for (Button *button : overlay->findChildren<Button *>()) {
        // The strip is 7 pixels tall, starting one pixel below the button's top, and is mapped
        // into window coordinates because the picture is a grab of the whole window. A button
        // counts as ringed when more blue pixels lie in the strip than a third of its width. For a
        // 100-wide button that is 100 / 3 = 33, so at least 34.
        const QRect strip(button->mapTo(window, QPoint(0, 1)), QSize(button->width(), 7));
        if (Screenshot::pixelsLike(picture, strip, QColor(0x00, 0x7a, 0xff)) > button->width() / 3)
            ringed << button->currentTitle();
    }
    return ringed;
}
} // namespace

// ringedAtFirst is where the ring sits when the overlay appears: on 取消 when 确定 is destructive, on
// 立即更新 when nothing is, and nowhere on a sheet. With two buttons, Tab and Backtab wrap around but
// Left stops at the first. On a sheet, Down rings 拍照 (index 0) and Up rings 取消 (index 2).
// answerKey then answers with the ringed button's index.
void tst_AlertView::keysMoveAPaintedFocus_data()
{
    QTest::addColumn<bool>("sheet");
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<int>("destructive");
    QTest::addColumn<QString>("ringedAtFirst"); // "" for none
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("ringedThen");
    QTest::addColumn<int>("answerKey");
    QTest::addColumn<int>("answer");

    using K = QList<int>;
    const QStringList confirm{QStringLiteral("确定")};
    const QStringList update{QStringLiteral("立即更新")};
    const QStringList photo{QStringLiteral("拍照"), QStringLiteral("从相册中选取")};
    // The watchlist's delete question: the focus starts on the harmless answer, and the
    // keyboard can reach "确定" too.
    QTest::newRow("question, Tab, Enter") << false << "取消" << confirm << 1 << "取消" << K{Qt::Key_Tab} << "确定"
                                          << int(Qt::Key_Return) << 1;
    QTest::newRow("question, Right, Space") << false << "取消" << confirm << 1 << "取消" << K{Qt::Key_Right} << "确定"
                                            << int(Qt::Key_Space) << 1;
    QTest::newRow("question, Shift+Tab goes round") << false << "取消" << confirm << 1 << "取消" << K{Qt::Key_Backtab}
                                                    << "确定" << int(Qt::Key_Enter) << 1;
    // Two Tabs from 取消 go to 确定 and back to 取消, so Return answers 0.
    QTest::newRow("question, Tab twice goes round") << false << "取消" << confirm << 1 << "取消"
                                                    << K{Qt::Key_Tab, Qt::Key_Tab} << "取消" << int(Qt::Key_Return) << 0;
    QTest::newRow("question, Left stops at the end") << false << "取消" << confirm << 1 << "取消" << K{Qt::Key_Left}
                                                     << "取消" << int(Qt::Key_Space) << 0;
    QTest::newRow("question, there and back") << false << "取消" << confirm << 1 << "取消"
                                              << K{Qt::Key_Right, Qt::Key_Left} << "取消" << int(Qt::Key_Return) << 0;
    QTest::newRow("offer, Shift+Tab, Enter") << false << "下次再说" << update << -1 << "立即更新" << K{Qt::Key_Backtab}
                                             << "下次再说" << int(Qt::Key_Return) << 0;
    // Three buttons stack, the cancel button drawn last: the keys follow what is drawn.
    QTest::newRow("stacked, Tab reaches the cancel button last")
        << false << "取消" << QStringList{"拍照", "从相册中选取"} << -1 << "拍照" << K{Qt::Key_Tab, Qt::Key_Tab} << "取消"
        << int(Qt::Key_Space) << 0;
    // Nothing is ringed at first on a sheet, so the first arrow key chooses where the ring starts.
    QTest::newRow("sheet, Down picks the first") << true << "取消" << photo << -1 << "" << K{Qt::Key_Down} << "拍照"
                                                 << int(Qt::Key_Return) << 0;
    QTest::newRow("sheet, Up picks the last") << true << "取消" << photo << -1 << "" << K{Qt::Key_Up} << "取消"
                                              << int(Qt::Key_Space) << 2;
    QTest::newRow("sheet, Tab three times") << true << "取消" << photo << -1 << ""
                                            << K{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Tab} << "取消" << int(Qt::Key_Enter)
                                            << 2;
}

void tst_AlertView::keysMoveAPaintedFocus()
{
    QFETCH(bool, sheet);
    QFETCH(QString, cancel);
    QFETCH(QStringList, others);
    QFETCH(int, destructive);
    QFETCH(QString, ringedAtFirst);
    QFETCH(QList<int>, keys);
    QFETCH(QString, ringedThen);
    QFETCH(int, answerKey);
    QFETCH(int, answer);

    // The field's focus is checked again at the end: answering must give the keyboard back to it.
    QLineEdit *field = focusedField();
    QVERIFY(field);
    QList<int> answers;
    ModalButtonOverlay *overlay = showQuestion(sheet, cancel, others, destructive, &answers);
    // Grabs the window afresh on each call, so the checks read what is painted now rather than
    // which widget has Qt focus.
    const auto ringedNow = [&] { return ringedButtons(m_window->grab().toImage(), m_window, overlay); };
    QCOMPARE(ringedNow(), ringedAtFirst.isEmpty() ? QStringList() : QStringList{ringedAtFirst});

    for (int key : std::as_const(keys)) {
        // Backtab is sent with Shift held, as a real Shift+Tab arrives.
        if (key == Qt::Key_Backtab)
            QTest::keyClick(m_window->windowHandle(), Qt::Key_Backtab, Qt::ShiftModifier);
        else
            QTest::keyClick(m_window->windowHandle(), Qt::Key(key));
    }
    // Moving the ring must never answer; only answerKey may.
    QVERIFY(answers.isEmpty());
    QCOMPARE(ringedNow(), QStringList{ringedThen});
    Screenshot::save(m_window, QStringLiteral("alert_keyboard_focus"));

    // The answer key must answer exactly once, with the ringed button's index, and type nothing
    // into the field.
    QTest::keyClick(m_window->windowHandle(), Qt::Key(answerKey));
    QCOMPARE(answers, QList<int>{answer});
    QVERIFY(field->text().isEmpty());
    QVERIFY(field->hasFocus());
}

// On a sheet the destructive title comes first, then the others, then cancel. "camera or library"
// puts cancel at 2. "destructive first" puts the destructive title at 0 and cancel at 1.
void tst_AlertView::sheetIndexes_data()
{
    QTest::addColumn<QString>("cancel");
    QTest::addColumn<QString>("destructive");
    QTest::addColumn<QStringList>("others");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<int>("cancelIndex");
    QTest::addColumn<int>("destructiveIndex");
    QTest::newRow("camera or library") << QStringLiteral("取消") << QString()
                                       << QStringList{QStringLiteral("拍照"), QStringLiteral("从相册选择")}
                                       << QStringList{QStringLiteral("拍照"), QStringLiteral("从相册选择"), QStringLiteral("取消")}
                                       << 2 << -1;
    QTest::newRow("destructive first") << QStringLiteral("取消") << QStringLiteral("退出登录") << QStringList()
                                       << QStringList{QStringLiteral("退出登录"), QStringLiteral("取消")} << 1 << 0;
    QTest::newRow("no cancel") << QString() << QString() << QStringList{QStringLiteral("a")}
                               << QStringList{QStringLiteral("a")} << -1 << -1;
}

void tst_AlertView::sheetIndexes()
{
    QFETCH(QString, cancel);
    QFETCH(QString, destructive);
    QFETCH(QStringList, others);
    QFETCH(QStringList, titles);
    QFETCH(int, cancelIndex);
    QFETCH(int, destructiveIndex);
    // Made on the stack and never shown, so nothing is left for cleanup.
    ActionSheet sheet(QStringLiteral("更换头像"), cancel, destructive, others);
    QCOMPARE(sheet.buttonTitles(), titles);
    QCOMPARE(sheet.cancelButtonIndex(), cancelIndex);
    QCOMPARE(sheet.destructiveButtonIndex(), destructiveIndex);
}

// showInView fills the window. Tapping 1 answers. The later tap of 0 is refused because the sheet
// has already answered, so only 1 is recorded. Deletion is then polled through the QPointer.
void tst_AlertView::sheetTapCallsBackOnce()
{
    QList<int> taps;
    auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(),
                                  {QStringLiteral("拍照"), QStringLiteral("从相册选择")}, [&](int i) { taps << i; });
    QPointer<ActionSheet> guard(sheet);
    sheet->showInView(m_window);
    QCOMPARE(sheet->geometry(), m_window->rect());
    QCOMPARE(ActionSheet::visibleSheets().size(), 1);
    QVERIFY(sheet->tapButton(1));
    QVERIFY(!sheet->tapButton(0));
    QCOMPARE(taps, QList<int>{1});
    QTRY_VERIFY(!guard);
}

// With 拍照 at 0 and cancel last at 1, a click on the sheet's own area at (180, 40), near the
// window's top, must answer with cancel's index, 1.
void tst_AlertView::sheetOutsideTapIsCancel()
{
    QList<int> taps;
    auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("拍照")},
                                  [&](int i) { taps << i; });
    sheet->showInView(m_window);
    QTest::mouseClick(sheet, Qt::LeftButton, {}, QPoint(180, 40));
    QCOMPARE(taps, QList<int>{1});
}

// Two buttons make 0 and 1 valid, so 2 and -1 are refused; nothing is called and the sheet stays
// visible.
void tst_AlertView::sheetOutOfRangeIsIgnored()
{
    int calls = 0;
    auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("拍照")},
                                  [&](int) { ++calls; });
    sheet->showInView(m_window);
    QVERIFY(!sheet->tapButton(2));
    QVERIFY(!sheet->tapButton(-1));
    QCOMPARE(calls, 0);
    QVERIFY(sheet->isVisible());
}

// The moc output included after this is needed because the Q_OBJECT test class is declared in this
// .cpp.
VELKO_TEST_MAIN(tst_AlertView)
#include "tst_alertview.moc"
