/*
 * Checks the view a signed-out user sees on the watchlist: its white background, the prompt
 * button's title, grey colour, size and place, and how far around the button a tap still reaches
 * the login callback. Each test lays the view out at 375 by 509 and waits for it to be exposed, so
 * every geometry read sees the final layout.
 */
#include "market/QNOptionalStocksNoLoginView.h"
#include "platform/ui/Button.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNOptionalStocksNoLoginView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookAndPlace();
    void tapsAroundTheButtonCount_data();
    void tapsAroundTheButtonCount();
};

void tst_QNOptionalStocksNoLoginView::lookAndPlace()
{
    QNOptionalStocksNoLoginView view;
    view.resize(375, 509);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.palette().color(QPalette::Window), QColor(Qt::white));
    Button *button = view.noLoginButton();
    // A second call must return the same pointer, so the accessor hands back one stored widget and
    // does not build a new one each time.
    QCOMPARE(view.noLoginButton(), button);
    QCOMPARE(button->title(), QStringLiteral("登录查看自选股"));
    QCOMPARE(button->titleColor(), QColor(0xb1, 0xb1, 0xb1));
    QCOMPARE(button->size(), QSize(150, 40));
    QCOMPARE(button->geometry().top(), 152);
    // The button is centred horizontally: half of the 375 width is 187.5, so a centre of 187 or
    // 188 passes the one-point slack.
    QVERIFY(qAbs(button->geometry().center().x() - 187) <= 1);
}

void tst_QNOptionalStocksNoLoginView::tapsAroundTheButtonCount_data()
{
    // Each point is an offset from the button's top-left corner, so (75, 20) is the middle of the
    // 150 by 40 button.
    QTest::addColumn<QPoint>("point"); // relative to the button's top left
    QTest::addColumn<int>("calls");
    QTest::newRow("on the button") << QPoint(75, 20) << 1;
    QTest::newRow("29 points above") << QPoint(75, -29) << 1;
    QTest::newRow("29 points left") << QPoint(-29, 20) << 1;
    // 40 + 28 puts the tap at y 68, which is 29 rows past the button's last pixel row at 39.
    QTest::newRow("29 points below") << QPoint(75, 40 + 28) << 1;
    QTest::newRow("40 points above") << QPoint(75, -40) << 0;
}

void tst_QNOptionalStocksNoLoginView::tapsAroundTheButtonCount()
{
    QFETCH(QPoint, point);
    QFETCH(int, calls);
    QNOptionalStocksNoLoginView view;
    view.resize(375, 509);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Without a callback a tap does nothing.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.noLoginButton()->geometry().topLeft() + point);
    int count = 0;
    view.setLoginButtonBlock([&count] { ++count; });
    // The earlier tap came before the callback was set, so only this second tap can raise the
    // count.
    QTest::mouseClick(&view, Qt::LeftButton, {}, view.noLoginButton()->geometry().topLeft() + point);
    QCOMPARE(count, calls);
}

VELKO_TEST_MAIN(tst_QNOptionalStocksNoLoginView)
#include "tst_qnoptionalstocksnologinview.moc"
