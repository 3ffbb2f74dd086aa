/*
 * Exercises Switch through mouse clicks, code calls, keyboard focus and painted pixels. Each test
 * builds its own switches, hooks the value-changed callback or the valueChanged signal, and checks
 * which actions report a change and in what order. Taps, Space and toggle() report; setOn reports
 * nothing.
 */
#include "platform/ui/Switch.h"
#include "support/TestMain.h"

#include <QLineEdit>

#include <QSignalSpy>
#include <QtTest>

class tst_Switch : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void tapsToggleAndReport();
    void settingInCodeReportsNothing();
    void disabledIgnoresTaps();
    void releaseOutsideDoesNotToggle();
    void callbackMayDeleteTheSwitch();
    void tintIsDrawn();
    void tabReachesItAndSpaceFlipsIt();
};

void tst_Switch::tapsToggleAndReport()
{
    QWidget window;
    window.resize(375, 667);
    Switch s(&window);
    s.move(300, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The switch takes a fixed 51 by 31 size, so a click at (25, 15) lands near its middle.
    QCOMPARE(s.size(), QSize(51, 31));
    QList<bool> values;
    s.setValueChangedCallback([&](Switch *sender, bool on) {
        QCOMPARE(sender, &s);
        values << on;
    });
    QSignalSpy spy(&s, &Switch::valueChanged);
    // Each tap flips the value and reports it to both the callback and the valueChanged signal;
    // the callback receives the switch itself as sender.
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(25, 15));
    QVERIFY(s.isOn());
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(25, 15));
    QVERIFY(!s.isOn());
    QCOMPARE(values, (QList<bool>{true, false}));
    QCOMPARE(spy.count(), 2);
    QCOMPARE(spy.at(0).at(0).toBool(), true);
}

void tst_Switch::settingInCodeReportsNothing()
{
    Switch s;
    int calls = 0;
    s.setValueChangedCallback([&](Switch *, bool) { ++calls; });
    s.setOn(true);
    // Neither the one-argument nor the two-argument setOn calls the callback, even when the value
    // changes.
    s.setOn(true, true);
    s.setOn(false, true);
    QVERIFY(!s.isOn());
    QCOMPARE(calls, 0);
}

void tst_Switch::disabledIgnoresTaps()
{
    Switch s;
    s.setEnabled(false);
    int calls = 0;
    s.setValueChangedCallback([&](Switch *, bool) { ++calls; });
    QTest::mouseClick(&s, Qt::LeftButton, {}, QPoint(25, 15));
    // While disabled the switch ignores both the tap and toggle(), so the value stays off.
    s.toggle();
    QVERIFY(!s.isOn());
    QCOMPARE(calls, 0);
}

void tst_Switch::releaseOutsideDoesNotToggle()
{
    Switch s;
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(25, 15));
    // The release lands outside the 51 by 31 bounds, so the press does not count as a tap.
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(200, 200));
    QVERIFY(!s.isOn());
}

void tst_Switch::callbackMayDeleteTheSwitch()
{
    auto *s = new Switch;
    bool seen = false;
    // toggle() must return normally after the callback has deleted the switch it was called for,
    // and the callback must have seen the new value on.
    s->setValueChangedCallback([&](Switch *sender, bool on) {
        seen = on;
        delete sender;
    });
    s->toggle();
    QVERIFY(seen);
}

void tst_Switch::tintIsDrawn()
{
    Switch s;
    s.setOnTintColor(QColor(0xed, 0x32, 0x32));
    s.setOn(true);
    const QImage on = s.grab().toImage();
    // Pixel (6, 15) lies inside the left end of the track. When on, it must match the tint within
    // 8 per channel; when off, red and green must both exceed 200, which is a light track.
    const QColor left = on.pixelColor(6, 15);
    QVERIFY2(qAbs(left.red() - 0xed) < 8 && qAbs(left.green() - 0x32) < 8, qPrintable(left.name()));
    s.setOn(false);
    const QColor offLeft = s.grab().toImage().pixelColor(6, 15);
    QVERIFY2(offLeft.red() > 200 && offLeft.green() > 200, qPrintable(offLeft.name()));
}

// Tab goes from a field to the switches in turn, a ring shows the one reached, and
// Space flips it as a tap does; a click flips without taking the keys from the field.
void tst_Switch::tabReachesItAndSpaceFlipsIt()
{
    QWidget window;
    window.resize(375, 667);
    QLineEdit field(&window);
    field.setGeometry(20, 20, 200, 30);
    Switch first(&window);
    first.move(300, 100);
    Switch second(&window);
    second.move(300, 150);
    const QColor tint(0x24, 0x7c, 0xe2);
    first.setOnTintColor(tint);
    second.setOnTintColor(tint);
    QList<bool> firstValues;
    first.setValueChangedCallback([&](Switch *, bool on) { firstValues << on; });
    QSignalSpy secondSpy(&second, &Switch::valueChanged);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    // Sending clicks and keys to the window handle lets Qt route them to whichever widget has
    // focus, as it does with real input.
    QWindow *handle = window.windowHandle();
    // Pixels of the focus ring's blue along the switch's edge.
    const auto ringPixels = [](Switch *s) {
        const QImage shot = s->grab().toImage();
        int count = 0;
        for (int x = 0; x < shot.width(); ++x) {
            // Only the top two and bottom two rows of each column are tested.
            for (int y : {0, 1, shot.height() - 2, shot.height() - 1}) {
                const QColor c = shot.pixelColor(x, y);
                if (c.blue() > 200 && c.red() < 60 && c.green() > 90 && c.green() < 160)
                    ++count;
            }
        }
        return count;
    };
    QCOMPARE(ringPixels(&first), 0);

    QTest::mouseClick(handle, Qt::LeftButton, {}, field.geometry().center());
    QCOMPARE(QApplication::focusWidget(), &field);
    // Tab from the field reaches the first switch, and only that switch shows the ring.
    QTest::keyClick(handle, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &first);
    QVERIFY2(ringPixels(&first) > 20, qPrintable(QString::number(ringPixels(&first))));
    QCOMPARE(ringPixels(&second), 0);
    QTest::keyClick(handle, Qt::Key_Space);
    QVERIFY(first.isOn());
    QCOMPARE(firstValues, QList<bool>{true});

    QTest::keyClick(handle, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &second);
    QCOMPARE(ringPixels(&first), 0);
    QTest::keyClick(handle, Qt::Key_Space);
    QVERIFY(second.isOn());
    QCOMPARE(secondSpy.count(), 1);
    // Shift+Backtab returns focus to the first switch, and Space there turns it off again.
    QTest::keyClick(handle, Qt::Key_Backtab, Qt::ShiftModifier);
    QTest::keyClick(handle, Qt::Key_Space);
    QVERIFY(!first.isOn());
    QCOMPARE(firstValues, (QList<bool>{true, false}));

    QTest::mouseClick(handle, Qt::LeftButton, {}, field.geometry().center());
    // Clicking the field first gives it focus; the click on the second switch must turn it off
    // while focus stays on the field.
    QTest::mouseClick(handle, Qt::LeftButton, {}, second.geometry().center());
    QVERIFY(!second.isOn());
    QCOMPARE(QApplication::focusWidget(), &field);
}

VELKO_TEST_MAIN(tst_Switch)
#include "tst_switch.moc"
