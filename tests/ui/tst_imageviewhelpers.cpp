#include "platform/ui/ImageView.h"
#include "support/TestHome.h"
#include "support/TestMain.h"
#include "ui/ImageViewHelpers.h"

#include <QRegularExpression>
#include <QtTest>

class tst_ImageViewHelpers : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void refreshURL_data();
    void refreshURL();
    void firstLoadShowsIndicatorLaterOnesThePlaceholder();
    void indexesPastTheEndAreIgnored_data();
    void indexesPastTheEndAreIgnored();

private:
    TestHome m_home;
};

void tst_ImageViewHelpers::refreshURL_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("expected");
    QTest::newRow("no query") << "http://img/min/sh600000.png" << "http://img/min/sh600000.png?1700000000.250000";
    QTest::newRow("with a query") << "http://img/k.php?code=sh600000" << "http://img/k.php?code=sh600000&1700000000.250000";
}

void tst_ImageViewHelpers::refreshURL()
{
    QFETCH(QString, url);
    QFETCH(QString, expected);
    QCOMPARE(qn::refreshURLString(url, 1700000000.25), expected);
}

void tst_ImageViewHelpers::firstLoadShowsIndicatorLaterOnesThePlaceholder()
{
    ImageView view;
    // Nothing listens there: the loads fail, which leaves the slots as they are.
    qn::setImageURLStrings(&view, {QStringLiteral("http://127.0.0.1:9/min.png"), QStringLiteral("http://127.0.0.1:9/k.png?t=d")});
    QCOMPARE(qn::imageCache(&view).size(), 2);
    qn::setImageIndex(&view, 0);
    const QRegularExpression first(QStringLiteral("^http://127\\.0\\.0\\.1:9/min\\.png\\?\\d+\\.\\d{6}$"));
    QVERIFY2(first.match(view.imageURL().toString()).hasMatch(), qPrintable(view.imageURL().toString()));
    QVERIFY(view.showActivityIndicatorView());

    const QString before = view.imageURL().toString();
    QTest::qWait(5);
    qn::refresh(&view);
    QVERIFY(view.imageURL().toString() != before);

    QPixmap chart(10, 10);
    chart.fill(Qt::red);
    qn::imageCache(&view)[1] = chart;
    qn::setImageIndex(&view, 1);
    QCOMPARE(qn::imageIndex(&view), 1);
    QVERIFY(view.imageURL().toString().startsWith(QStringLiteral("http://127.0.0.1:9/k.png?t=d&")));
    QVERIFY(!view.showActivityIndicatorView());
    QCOMPARE(view.image().cacheKey(), chart.cacheKey());
    // A failed load keeps the placeholder and the slot.
    QTRY_VERIFY(!view.isLoading());
    QCOMPARE(qn::imageCache(&view).at(1).cacheKey(), chart.cacheKey());
}

void tst_ImageViewHelpers::indexesPastTheEndAreIgnored_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("growList");
    QTest::newRow("index past the URL strings") << 2 << false;
    QTest::newRow("negative index") << -1 << false;
    QTest::newRow("list grown past the cache's slots") << 2 << true;
}

void tst_ImageViewHelpers::indexesPastTheEndAreIgnored()
{
    QFETCH(int, index);
    QFETCH(bool, growList);
    ImageView view;
    qn::setImageURLStrings(&view, {QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("http://127.0.0.1:9/b.png")});
    qn::imageCache(&view);
    if (growList)
        qn::setImageURLStrings(&view, {QStringLiteral("http://127.0.0.1:9/a.png"), QStringLiteral("http://127.0.0.1:9/b.png"),
                                       QStringLiteral("http://127.0.0.1:9/c.png")});
    qn::setImageIndex(&view, index);
    QVERIFY(view.imageURL().isEmpty());
    QCOMPARE(qn::imageCache(&view).size(), 2);
}

VELKO_TEST_MAIN(tst_ImageViewHelpers)
#include "tst_imageviewhelpers.moc"
