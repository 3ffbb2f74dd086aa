#include "ui/ButtonHelpers.h"

#include <QPushButton>
#include <QtTest>

class tst_ButtonHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attributesAreKeptWithTheButton();
    void hitTest_data();
    void hitTest();
    void containerForwardsPressesInTheGrownArea_data();
    void containerForwardsPressesInTheGrownArea();
};

void tst_ButtonHelpers::attributesAreKeptWithTheButton()
{
    QPushButton button;
    QVERIFY(qn::attributes(&button).isEmpty());
    qn::attributes(&button).insert(QStringLiteral("link"), QStringLiteral("stock://sh600000"));
    QCOMPARE(qn::attributes(&button).value(QStringLiteral("link")).toString(), QStringLiteral("stock://sh600000"));
    QPushButton other;
    QVERIFY(qn::attributes(&other).isEmpty());
    QVERIFY(qn::attributes(nullptr).isEmpty());
}

void tst_ButtonHelpers::hitTest_data()
{
    QTest::addColumn<int>("edgesSet"); // 4: all four margins, 1: only the top one, 0: none
    QTest::addColumn<QPointF>("point");
    QTest::addColumn<bool>("hitsButton");
    QTest::newRow("grown: just outside the bounds") << 4 << QPointF(-5, -5) << true;
    QTest::newRow("grown: beyond the margins") << 4 << QPointF(-15, -15) << false;
    QTest::newRow("grown: inside") << 4 << QPointF(10, 10) << true;
    QTest::newRow("grown: edge of the area") << 4 << QPointF(29.5, 29.5) << true;
    QTest::newRow("no margins: just outside") << 0 << QPointF(-5, -5) << false;
    QTest::newRow("no margins: inside") << 0 << QPointF(5, 5) << true;
    QTest::newRow("only the top margin: just outside") << 1 << QPointF(5, -5) << false;
    QTest::newRow("only the top margin: inside") << 1 << QPointF(5, 5) << true;
}

void tst_ButtonHelpers::hitTest()
{
    QFETCH(int, edgesSet);
    QFETCH(QPointF, point);
    QFETCH(bool, hitsButton);
    QWidget container;
    auto *button = new QPushButton(&container);
    button->setGeometry(0, 0, 20, 20);
    if (edgesSet == 4)
        qn::setEnlargeEdge(button, 10, 10, 10, 10);
    else if (edgesSet == 1)
        qn::setEnlargeEdgeMargin(button, Qt::TopEdge, 10);
    QCOMPARE(qn::enlargedRect(button), edgesSet == 4 ? QRectF(-10, -10, 40, 40) : QRectF(0, 0, 20, 20));
    QCOMPARE(qn::hitTest(button, point), hitsButton ? button : nullptr);
}

void tst_ButtonHelpers::containerForwardsPressesInTheGrownArea_data()
{
    QTest::addColumn<QPoint>("click");
    QTest::addColumn<bool>("clicked");
    QTest::newRow("in the grown area") << QPoint(95, 95) << true;
    QTest::newRow("outside it") << QPoint(85, 85) << false;
}

void tst_ButtonHelpers::containerForwardsPressesInTheGrownArea()
{
    QFETCH(QPoint, click);
    QFETCH(bool, clicked);
    QWidget container;
    container.resize(375, 667);
    auto *button = new QPushButton(&container);
    button->setGeometry(100, 100, 20, 20);
    qn::setEnlargeEdge(button, 10, 10, 10, 10);
    container.show();
    QVERIFY(QTest::qWaitForWindowExposed(&container));
    QSignalSpy spy(button, &QPushButton::clicked);
    QTest::mouseClick(&container, Qt::LeftButton, {}, click);
    QCOMPARE(spy.size(), clicked ? 1 : 0);
    QVERIFY(!button->isDown());
}

QTEST_MAIN(tst_ButtonHelpers)
#include "tst_buttonhelpers.moc"
