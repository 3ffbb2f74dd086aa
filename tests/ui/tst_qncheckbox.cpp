/*
 * Tests QNCheckBox, a title beside a round status button whose toggles are reported to a callback
 * with the box and its new state. The cases cover the initial checked image, taps anywhere inside
 * the box toggling once, drags that do not toggle, and the layout scaled by W(). They also cover
 * images set before the button is first asked for, and a callback that is missing or replaced.
 */
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/TestMain.h"
#include "ui/QNCheckBox.h"

#include <QtTest>

class tst_QNCheckBox : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void createdCheckedThenTapped();
    void tapAnywhereTogglesOnce_data();
    void tapAnywhereTogglesOnce();
    void dragIsNotATap();
    void layout();
    void imagesSetBeforeTheButtonIsMade();
    void callbackMayBeReplacedOrMissing();
};

void tst_QNCheckBox::createdCheckedThenTapped()
{
    QList<bool> states;
    QNCheckBox box(QStringLiteral("突发君"), true, [&](QNCheckBox *, bool on) { states << on; });
    // Made checked, the button shows the checked image. Each touch up inside flips it, and the
    // callback receives the new state.
    QCOMPARE(Images::nameOf(box.statusButton()->currentImage()), QStringLiteral("round_checkbox_checked"));
    box.statusButton()->sendTouchUpInside();
    QCOMPARE(Images::nameOf(box.statusButton()->currentImage()), QStringLiteral("round_checkbox"));
    QCOMPARE(states, QList<bool>{false});
    box.statusButton()->sendTouchUpInside();
    QCOMPARE(states, (QList<bool>{false, true}));
    QVERIFY(box.isChecked());
}

void tst_QNCheckBox::tapAnywhereTogglesOnce_data()
{
    QTest::addColumn<QPoint>("at");
    // The points are in the box's own coordinates for a 120x30 box: on the button, on the title,
    // and right of the title's text.
    QTest::newRow("on the box") << QPoint(7, 15);
    QTest::newRow("on the title") << QPoint(40, 15);
    QTest::newRow("on the empty right part") << QPoint(115, 15);
}

void tst_QNCheckBox::tapAnywhereTogglesOnce()
{
    QFETCH(QPoint, at);
    QWidget window;
    window.resize(375, 667);
    QList<std::pair<QNCheckBox *, bool>> calls;
    QNCheckBox box(QStringLiteral("异动君"), false, [&](QNCheckBox *b, bool on) { calls.append({b, on}); }, &window);
    box.setGeometry(10, 10, 120, 30);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The click goes to the child under the point (button or label) if there is one, else to the
    // box itself. mapFrom turns the box-relative point into that child's coordinates.
    QWidget *target = box.childAt(at) ? box.childAt(at) : &box;
    QTest::mouseClick(target, Qt::LeftButton, {}, target->mapFrom(&box, at));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().first, &box);
    QCOMPARE(calls.first().second, true);
}

void tst_QNCheckBox::dragIsNotATap()
{
    int calls = 0;
    QNCheckBox box(QStringLiteral("x"), false, [&](QNCheckBox *, bool) { ++calls; });
    box.resize(120, 30);
    // One release is 40 px from its press and the other is outside the box. Neither may count as a
    // tap.
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(60, 15));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(100, 15));
    QTest::mousePress(&box, Qt::LeftButton, {}, QPoint(60, 15));
    QTest::mouseRelease(&box, Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(calls, 0);
}

void tst_QNCheckBox::layout()
{
    QNCheckBox box(QStringLiteral("突发君"), false, {});
    box.resize(120, 30);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    // The button is a W(14) square centred in the 30-high box. For example, side 14 gives y = (30
    // - 14) / 2 = 8.
    const int side = qRound(W(14));
    QCOMPARE(box.statusButton()->geometry(), QRect(0, (30 - side) / 2, side, side));
    const QRect label = box.titleLabel()->geometry();
    // The label starts W(5) after the button and runs to x 119, since QRect::right() of a 120-wide
    // span is width minus one.
    QCOMPARE(label.left(), side + qRound(W(5)));
    QCOMPARE(label.right(), 119);
    // The label's vertical centre must be within one pixel of 15, half the box height.
    QVERIFY(qAbs(label.top() + label.height() / 2.0 - 15.0) <= 1.0);
    QCOMPARE(label.height(), box.titleLabel()->sizeThatFits().height());
    QCOMPARE(box.titleLabel()->text(), QStringLiteral("突发君"));
    QCOMPARE(box.titleLabel()->font().pixelSize(), qRound(W(13)));
    box.setTitle(QStringLiteral("异动君"));
    QCOMPARE(box.titleLabel()->text(), QStringLiteral("异动君"));
}

void tst_QNCheckBox::imagesSetBeforeTheButtonIsMade()
{
    QPixmap off(10, 10), on(10, 10);
    off.fill(Qt::white);
    on.fill(Qt::black);
    QNCheckBox box;
    // Both images are set before statusButton() is first called, and the button is expected to use
    // them for its unselected and selected states.
    box.setUnselectedImage(off);
    box.setSelectedImage(on);
    QCOMPARE(box.statusButton()->currentImage().cacheKey(), off.cacheKey());
    box.statusButton()->setSelected(true);
    QCOMPARE(box.statusButton()->currentImage().cacheKey(), on.cacheKey());
    // Read once: later images do not reach the existing button.
    QPixmap other(10, 10);
    box.setSelectedImage(other);
    QCOMPARE(box.statusButton()->currentImage().cacheKey(), on.cacheKey());
}

void tst_QNCheckBox::callbackMayBeReplacedOrMissing()
{
    // With an empty callback a tap still toggles the box, just without reporting it.
    QNCheckBox box(QStringLiteral("x"), false, {});
    box.statusButton()->sendTouchUpInside();
    QVERIFY(box.isChecked());
    QList<bool> states;
    // The replacement callback gets the next toggle, which turns the box from checked back to
    // false.
    box.setValueDidChangeCallback([&](QNCheckBox *, bool on) { states << on; });
    box.statusButton()->sendTouchUpInside();
    QCOMPARE(states, QList<bool>{false});
}

VELKO_TEST_MAIN(tst_QNCheckBox)
#include "tst_qncheckbox.moc"
