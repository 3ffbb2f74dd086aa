/*
 * Tests the concepts wall controller, aliased Wall, in two layers. The static packing functions
 * stampMetrics and stampRows are checked on bare numbers. The view tests show a wall in a 375 by
 * 667 window and check that its stamps sit where those functions say. describe turns rows into
 * strings, so a whole packing compares at once. Each view test builds its window through showWall,
 * and cleanup deletes it and resets the screen size and the shared login state, so no test sees
 * another's window or sign-in. Taps acts as the container delegate and records which concepts a
 * tap opened.
 */
#include "account/QNLoginViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "market/ConceptStampButton.h"
#include "market/QNConceptsCollectionViewController.h"
#include "market/QNConceptsCollectionViewControllerContainerDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/Window.h"
#include "support/PaintedText.h"
#include "support/TestMain.h"
#include "ui/QNNavigationController.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QtTest>

namespace {

using Wall = QNConceptsCollectionViewController;

// Builds a concept from the same JSON shape the server sends: a name under "bk_name" and one
// leading stock under "stocks".
QNConceptItem conceptNamed(const QString &name)
{
    return QNConceptItem::conceptWithDictionary(QJsonObject{
        {QStringLiteral("bk_name"), name},
        {QStringLiteral("stocks"), QJsonArray{QJsonObject{{"code", "600519"}, {"name", "贵州茅台"}, {"sort", 1}}}}});
}

// Keeps the order of names, so the stamp at index k carries names.at(k).
QNConceptItemList concepts(const QStringList &names)
{
    QNConceptItemList list;
    for (const QString &name : names)
        list << conceptNamed(name);
    return list;
}

// "112.00,228.00|345.00": the rows' widths, rows split by "|".
QString describe(const QList<Wall::StampRow> &rows)
{
    QStringList parts;
    for (const Wall::StampRow &row : rows) {
        QStringList widths;
        for (double width : row.widths)
            widths << QString::asprintf("%.2f", width);
        parts << widths.join(QLatin1Char(','));
    }
    return parts.join(QLatin1Char('|'));
}

// Records each concept handed to the delegate, in tap order, so tests can compare it with the
// names they expect opened.
struct Taps : QNConceptsCollectionViewControllerContainerDelegate {
    QStringList opened;
    void conceptsCollectionViewController(QNConceptsCollectionViewController *, const QNConceptItem &item) override
    {
        opened << item.name();
    }
};

// Names of 2 to 9 characters: classes third, half, half, half, two thirds, full width.
const QStringList kNames{"券商", "锂电池", "人工智能", "新能源汽车", "国产芯片与半导体", "互联网金融与大数据",
                         "白酒", "保险", "环保", "高铁", "深港通", "一带一路", "智能家居", "稀土"};

} // namespace

class tst_QNConceptsCollectionViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup();

    void metricsOnTheReferenceScreen();
    void packing_data();
    void packing();
    void stampsOnThePage();
    void everyBuildStartsAfresh();
    void emptyListLeavesABlankPage();
    void stampsBeforeTheViewLoads();
    void tapOpensOrAsksToSignIn_data();
    void tapOpensOrAsksToSignIn();
    void longNamesShortenedOnTheirStamps();

private:
    // Returns null when the window is never exposed, so callers wrap it in QVERIFY; m_wall and
    // m_navigation are already set before that check.
    Wall *showWall(const QNConceptItemList &list, bool forToday = false);

    Window *m_window = nullptr;
    // A QPointer because the wall belongs to the navigation controller inside m_window and is
    // destroyed with it in cleanup.
    QPointer<Wall> m_wall;
    QNNavigationController *m_navigation = nullptr;
};

void tst_QNConceptsCollectionViewController::initTestCase()
{
    // Turned off once for the whole run so that pushes such as the sign-in screen finish at once
    // and topViewController can be read right after a tap.
    NavigationController::setAnimationsEnabled(false);
}

void tst_QNConceptsCollectionViewController::cleanup()
{
    // Deleting the window takes the navigation controller and the wall with it, which also nulls
    // m_wall.
    delete m_window;
    m_window = nullptr;
    m_navigation = nullptr;
    // Screen size and login state are process-wide, so both go back to their defaults before the
    // next test.
    Device::setScreenSize(0, 0);
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
}

Wall *tst_QNConceptsCollectionViewController::showWall(const QNConceptItemList &list, bool forToday)
{
    m_window = new Window;
    // The reference screen size; the pixel values the view tests assert are for this size.
    m_window->resize(375, 667);
    m_wall = new Wall(list);
    m_wall->setForToday(forToday);
    m_navigation = new QNNavigationController(m_wall);
    m_window->setRootViewController(m_navigation);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return m_wall;
}

void tst_QNConceptsCollectionViewController::metricsOnTheReferenceScreen()
{
    // Values are compared as hundredths rounded to integers rather than as exact doubles. The
    // expected numbers fit together: 345 = 375 − 2 × 15 margins, a third = (345 − 2 × 5) / 3 =
    // 111.67, a half = (345 − 5) / 2 = 170, two thirds = 345 − 111.67 − 5 = 228.33, and a row step
    // of 55 is the 50-point stamp plus one gap.
    const Wall::StampMetrics m = Wall::stampMetrics(375, 667);
    QCOMPARE(qRound(m.gap * 100), 500);
    QCOMPARE(qRound(m.usableWidth * 100), 34500);
    QCOMPARE(qRound(m.third * 100), 11167);
    QCOMPARE(qRound(m.half * 100), 17000);
    QCOMPARE(qRound(m.twoThirds * 100), 22833);
    QCOMPARE(qRound(m.sideMargin * 100), 1500);
    QCOMPARE(qRound(m.stampHeight * 100), 5000);
    QCOMPARE(qRound(m.firstRowTop * 100), 2200);
    QCOMPARE(qRound(m.rowStep * 100), 5500);

    // Twelve colours, picked by stamp index modulo 12.
    QCOMPARE(Wall::colorPattern().size(), 12);
    QStringList names;
    for (const QColor &color : Wall::colorPattern())
        names << color.name().mid(1);
    QCOMPARE(names, (QStringList{"84ccc9", "f6b37f", "89c997", "f27886", "84ccc9", "f27886", "f6b37f", "89c997",
                                 "f27886", "84ccc9", "f6b37f", "f27886"}));
}

void tst_QNConceptsCollectionViewController::packing_data()
{
    // Each row gives the stamps' estimated minimum widths in order, and the expected rows as
    // describe prints them.
    QTest::addColumn<double>("screenWidth");
    QTest::addColumn<QList<double>>("estimated");
    QTest::addColumn<QString>("rows");

    QTest::newRow("nothing") << 375.0 << QList<double>{} << "";
    // 90 fits a third (≤ 111.67) and 150 a half (≤ 170), and together they fill 112 + 5 + 228 =
    // 345. The next three 90s make a row of thirds, and 300 fits no narrower class, so it takes
    // the whole row.
    QTest::newRow("third, half, three thirds, full")
        << 375.0 << QList<double>{90, 150, 90, 90, 90, 300} << "112.00,228.00|111.67,111.67,111.67|345.00";
    QTest::newRow("one third alone is full width") << 375.0 << QList<double>{90} << "345.00";
    QTest::newRow("two thirds at the end share as halves") << 375.0 << QList<double>{300, 90, 90} << "345.00|170.00,170.00";
    QTest::newRow("three halves") << 375.0 << QList<double>{150, 150, 150} << "170.00,170.00|345.00";
    // 200 falls in the two-thirds class and 100 in the third class; the pair still fills 229 + 5 +
    // 111 = 345, with the wider stamp kept on the left.
    QTest::newRow("wider class on the left") << 375.0 << QList<double>{200, 100} << "229.00,111.00";
    QTest::newRow("four thirds") << 375.0 << QList<double>{60, 60, 60, 60} << "111.67,111.67,111.67|345.00";
    // 240 exceeds two thirds (228.33), so it takes a row alone, and the thirds on either side of
    // it are each left alone too.
    QTest::newRow("beyond two thirds stands alone") << 375.0 << QList<double>{60, 240, 60} << "345.00|345.00|345.00";
    QTest::newRow("class edges are inclusive")
        << 375.0 << QList<double>{111.0, 170.0} << "112.00,228.00"; // a third, then a half
    QTest::newRow("third and two thirds share on 375") << 375.0 << QList<double>{60, 150} << "112.00,228.00";
    // 294.40 equals 345 scaled by 320/375; on that narrower screen this pair no longer shares a
    // row.
    QTest::newRow("third and two thirds miss on 320") << 320.0 << QList<double>{60, 150} << "294.40|294.40";
}

void tst_QNConceptsCollectionViewController::packing()
{
    QFETCH(double, screenWidth);
    QFETCH(QList<double>, estimated);
    QFETCH(QString, rows);
    // Also checks that each row's first index is the running count of stamps before it, so the
    // rows cover the input in order with no gap or overlap.
    const QList<Wall::StampRow> built = Wall::stampRows(estimated, Wall::stampMetrics(screenWidth, 667));
    QCOMPARE(describe(built), rows);
    int next = 0;
    for (const Wall::StampRow &row : built) {
        QCOMPARE(row.first, next);
        next += int(row.widths.size());
    }
    QCOMPARE(next, int(estimated.size()));
}

void tst_QNConceptsCollectionViewController::stampsOnThePage()
{
    const QNConceptItemList list = concepts(kNames);
    QVERIFY(showWall(list));
    QCOMPARE(m_wall->view(), static_cast<QWidget *>(m_wall->scrollView()));

    // The wall packs what its stamps measure.
    QList<double> estimated;
    // One stamp with no concept is reused to measure every name, so the expected packing comes
    // from the same measurement the wall itself uses.
    std::unique_ptr<Button> measuring(qn::buttonWithConceptItem(std::nullopt));
    for (const QNConceptItem &item : list) {
        qn::setConceptItem(measuring.get(), item);
        estimated << qn::estimatedMinWidth(measuring.get());
    }
    const Wall::StampMetrics m = Wall::stampMetrics(375, 667);
    const QList<Wall::StampRow> expected = Wall::stampRows(estimated, m);
    QList<double> widths;
    for (const Wall::StampRow &row : expected)
        widths << row.widths;
    QCOMPARE(m_wall->widthMap(), widths);

    const QList<QList<Button *>> rows = m_wall->rows();
    QCOMPARE(rows.size(), expected.size());
    int k = 0;
    for (int r = 0; r < rows.size(); ++r) {
        const QList<Button *> &row = rows.at(r);
        QCOMPARE(row.size(), expected.at(r).widths.size());
        for (int j = 0; j < row.size(); ++j, ++k) {
            Button *stamp = row.at(j);
            QVERIFY(stamp->isVisible());
            QCOMPARE(stamp->currentTitle(), kNames.at(k));
            QCOMPARE(qn::conceptItem(stamp)->name(), kNames.at(k));
            QCOMPARE(stamp->currentTitleColor(), QColor(Qt::white));
            QCOMPARE(stamp->backgroundColor(), Wall::colorPattern().at(k % 12));
            // Row r starts at 22 + 55 × r; the third row (r = 2), for example, is at y = 132.
            QCOMPARE(stamp->y(), 22 + 55 * r);
            QCOMPARE(stamp->height(), 50);
        }
        // Every row runs from margin to margin, the stamps 5 points apart.
        QCOMPARE(row.first()->x(), 15);
        QCOMPARE(row.last()->geometry().right() + 1, 360);
        for (int j = 1; j < row.size(); ++j)
            QCOMPARE(row.at(j)->x() - (row.at(j - 1)->geometry().right() + 1), 5);
    }
    QCOMPARE(k, int(kNames.size()));
    // A third and a half share the first row; the thirteenth stamp takes the first colour again.
    QCOMPARE(rows.first().first()->width(), 112);
    QCOMPARE(rows.first().last()->width(), 228);
    // 74 points below the last row (the sizes come from single-precision ratios).
    QVERIFY(qAbs(m_wall->scrollView()->contentSize().height() - (22 + 55 * (rows.size() - 1) + 50 + 74)) < 0.01);
}

void tst_QNConceptsCollectionViewController::everyBuildStartsAfresh()
{
    QVERIFY(showWall(concepts(kNames.mid(0, 5))));
    const QList<Button *> first = m_wall->rows().first();
    // Rebuilding twice with the same list must replace the stamps rather than add to them.
    m_wall->setConcepts(m_wall->concepts());
    m_wall->setConcepts(m_wall->concepts());
    // Flushes deferred deletions, so findChildren below counts only live stamps and not old ones
    // still waiting on deleteLater.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    int stamps = 0;
    for (const QList<Button *> &row : m_wall->rows())
        stamps += int(row.size());
    QCOMPARE(stamps, 5);
    int shown = 0;
    for (Button *button : m_wall->scrollView()->contentView()->findChildren<Button *>()) {
        if (button->isVisible())
            ++shown;
    }
    QCOMPARE(shown, 5);
    // The first stamp now on the wall is a new object, not the one from the first build.
    QVERIFY(!m_wall->rows().first().contains(first.first()));

    // A shorter list starts its colours at the first one again.
    m_wall->setConcepts(concepts({"高铁", "环保"}));
    QCOMPARE(m_wall->rows().size(), 1);
    QCOMPARE(m_wall->rows().first().first()->backgroundColor(), Wall::colorPattern().at(0));
    QCOMPARE(m_wall->rows().first().last()->backgroundColor(), Wall::colorPattern().at(1));
    // Two short names fall in the half class, so they share one row at 170 each.
    QCOMPARE(m_wall->widthMap(), (QList<double>{170, 170}));
}

void tst_QNConceptsCollectionViewController::emptyListLeavesABlankPage()
{
    QVERIFY(showWall(concepts(kNames)));
    QVERIFY(m_wall->scrollView()->contentSize().height() > 0);
    m_wall->setConcepts({});
    QCOMPARE(m_wall->rows().size(), 0);
    QVERIFY(m_wall->widthMap().isEmpty());
    // Nothing to scroll to.
    QCOMPARE(m_wall->scrollView()->contentSize().height(), 0.0);
    m_wall->setConcepts(concepts({"券商"}));
    QCOMPARE(m_wall->rows().size(), 1);
    // A single stamp alone takes the full 345.
    QCOMPARE(m_wall->rows().first().first()->width(), 345);
}

void tst_QNConceptsCollectionViewController::stampsBeforeTheViewLoads()
{
    // Built without a window; the wall is never shown or pushed.
    Wall wall(concepts({"券商", "锂电池"}));
    QVERIFY(!wall.isViewLoaded());
    // Widths are computed from the list at construction, before any view exists, while the stamps
    // themselves wait for the view.
    QCOMPARE(wall.widthMap().size(), 2);
    QVERIFY(wall.rows().isEmpty());
    wall.setConcepts(concepts({"白酒"}));
    // Before the view loads, setConcepts changes the list but builds no stamps.
    QVERIFY(wall.rows().isEmpty());
    // The view's own build puts the last list on it.
    wall.view()->resize(375, 566);
    QCOMPARE(wall.rows().size(), 1);
    QCOMPARE(wall.rows().first().first()->currentTitle(), QStringLiteral("白酒"));
}

void tst_QNConceptsCollectionViewController::tapOpensOrAsksToSignIn_data()
{
    QTest::addColumn<bool>("forToday");
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<bool>("opens");

    // Only today's wall is gated by login: a logged-out tap there pushes the sign-in screen
    // instead of calling the delegate.
    QTest::newRow("today, logged out") << true << false << false;
    QTest::newRow("today, logged in") << true << true << true;
    QTest::newRow("earlier, logged out") << false << false << true;
    QTest::newRow("earlier, logged in") << false << true << true;
}

void tst_QNConceptsCollectionViewController::tapOpensOrAsksToSignIn()
{
    QFETCH(bool, forToday);
    QFETCH(bool, loggedIn);
    QFETCH(bool, opens);

    QVERIFY(showWall(concepts(kNames.mid(0, 4)), forToday));
    QCOMPARE(m_wall->areThoseTheConceptsForToday(), forToday);
    Taps taps;
    m_wall->setContainerDelegate(&taps);
    QNAuthManagementEngine::sharedEngine().setLoginState(loggedIn ? QNLoginStateLoggedIn : QNLoginStateNotLoggedIn);

    // The second stamp of the first row, which carries kNames.at(1).
    Button *stamp = m_wall->rows().at(0).at(1);
    QTest::mouseClick(stamp, Qt::LeftButton, {}, stamp->rect().center());
    if (opens) {
        QCOMPARE(taps.opened, QStringList{kNames.at(1)});
        // The stack still holds only the wall: opening a concept is left to the delegate, and this
        // delegate pushes nothing.
        QCOMPARE(m_navigation->viewControllers().size(), 1);
    } else {
        QVERIFY(taps.opened.isEmpty());
        auto *login = qobject_cast<QNLoginViewController *>(m_navigation->topViewController());
        QVERIFY(login);
        // The sign-in screen is pushed with hidesBottomBarWhenPushed set.
        QVERIFY(login->hidesBottomBarWhenPushed());
    }
    // Cleared before taps goes out of scope, so the wall holds no pointer to a destroyed delegate.
    m_wall->setContainerDelegate(nullptr);
}

void tst_QNConceptsCollectionViewController::longNamesShortenedOnTheirStamps()
{
    // A name long enough that its painted title must be shortened even on a full-width stamp.
    const QString longName = QStringLiteral("新能源汽车与充电桩储能产业链概念");
    QVERIFY(showWall(concepts({"券商", longName})));
    const QList<QList<Button *>> rows = m_wall->rows();
    QCOMPARE(rows.size(), 2);
    for (const QList<Button *> &row : rows) {
        Button *stamp = row.first();
        QCOMPARE(stamp->width(), 345);
        // Reads the grabbed stamp image for white text on the stamp's own background. It reports
        // whether any ink is painted, whether the ink reaches the left or right edge, and the
        // column of an ellipsis, which is negative when there is none.
        const PaintedText::Reading reading =
            PaintedText::read(stamp->grab().toImage(), Qt::white, stamp->backgroundColor());
        QVERIFY(reading.hasInk);
        QVERIFY(!reading.touchesLeft);
        QVERIFY(!reading.touchesRight);
        // The title keeps its full text for a tap; only what is painted is shortened.
        QCOMPARE(reading.ellipsisColumn >= 0, stamp->currentTitle() == longName);
    }
}

VELKO_TEST_MAIN(tst_QNConceptsCollectionViewController)
#include "tst_qnconceptscollectionviewcontroller.moc"
