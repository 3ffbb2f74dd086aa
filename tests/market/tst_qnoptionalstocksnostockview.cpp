/*
 * Checks the view shown for an empty watchlist: a white view with a 90 by 90 add button that
 * carries an image, and a grey hint label under it that is no wider than 200, both centred on the
 * same vertical line. It also checks that a tap on the button, and no tap elsewhere, reaches the
 * callback, which receives both the view and the button.
 */
#include "market/QNOptionalStocksNoStockView.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNOptionalStocksNoStockView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void lookAndPlace();
    void onlyTheButtonCallsBack();
};

void tst_QNOptionalStocksNoStockView::lookAndPlace()
{
    QNOptionalStocksNoStockView view;
    view.resize(375, 509);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QCOMPARE(view.palette().color(QPalette::Window), QColor(Qt::white));
    QCOMPARE(view.addButton()->size(), QSize(90, 90));
    QCOMPARE(view.addButton()->geometry().top(), 95);
    QVERIFY(qAbs(view.addButton()->geometry().center().x() - 187) <= 1);
    QVERIFY(!view.addButton()->image().isNull());
    QCOMPARE(view.hintLabel()->text(), QStringLiteral("暂无股票，点击添加"));
    QCOMPARE(view.hintLabel()->textColor(), QColor(0xb1, 0xb1, 0xb1));
    // 95 + 90 + 16 is 201: the button's top, plus its height, plus a 16-point gap before the
    // label.
    QCOMPARE(view.hintLabel()->geometry().top(), 95 + 90 + 16);
    QVERIFY(view.hintLabel()->width() <= 200);
    QVERIFY(qAbs(view.hintLabel()->geometry().center().x() - view.addButton()->geometry().center().x()) <= 1);
}

void tst_QNOptionalStocksNoStockView::onlyTheButtonCallsBack()
{
    QNOptionalStocksNoStockView view;
    view.resize(375, 509);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // This tap comes before any callback is set, so it must leave no trace in the list that is
    // filled below.
    QTest::mouseClick(view.addButton(), Qt::LeftButton);
    QList<QPair<QNOptionalStocksNoStockView *, Button *>> calls;
    view.setAddStockButtonTouchedBlock(
        [&calls](QNOptionalStocksNoStockView *v, Button *b) { calls << qMakePair(v, b); });
    QTest::mouseClick(view.addButton(), Qt::LeftButton);
    // The label and a bare spot of the view are tapped as well, so the single recorded call can
    // only come from the button tap.
    QTest::mouseClick(view.hintLabel(), Qt::LeftButton);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(10, 10));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().first, &view);
    QCOMPARE(calls.first().second, view.addButton());
}

VELKO_TEST_MAIN(tst_QNOptionalStocksNoStockView)
#include "tst_qnoptionalstocksnostockview.moc"
