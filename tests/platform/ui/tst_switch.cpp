#include "platform/ui/Switch.h"
#include "support/TestMain.h"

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
};

void tst_Switch::tapsToggleAndReport()
{
    QWidget window;
    window.resize(375, 667);
    Switch s(&window);
    s.move(300, 20);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(s.size(), QSize(51, 31));
    QList<bool> values;
    s.setValueChangedCallback([&](Switch *sender, bool on) {
        QCOMPARE(sender, &s);
        values << on;
    });
    QSignalSpy spy(&s, &Switch::valueChanged);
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
    s.toggle();
    QVERIFY(!s.isOn());
    QCOMPARE(calls, 0);
}

void tst_Switch::releaseOutsideDoesNotToggle()
{
    Switch s;
    QTest::mousePress(&s, Qt::LeftButton, {}, QPoint(25, 15));
    QTest::mouseRelease(&s, Qt::LeftButton, {}, QPoint(200, 200));
    QVERIFY(!s.isOn());
}

void tst_Switch::callbackMayDeleteTheSwitch()
{
    auto *s = new Switch;
    bool seen = false;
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
    const QColor left = on.pixelColor(6, 15);
    QVERIFY2(qAbs(left.red() - 0xed) < 8 && qAbs(left.green() - 0x32) < 8, qPrintable(left.name()));
    s.setOn(false);
    const QColor offLeft = s.grab().toImage().pixelColor(6, 15);
    QVERIFY2(offLeft.red() > 200 && offLeft.green() > 200, qPrintable(offLeft.name()));
}

VELKO_TEST_MAIN(tst_Switch)
#include "tst_switch.moc"
