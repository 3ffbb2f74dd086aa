/*
 * Tests the title row on its own: label, line and hairline geometry for equal-width and
 * text-measured titles, title scaling, colour blending and line movement by progress, taps,
 * selection changes, rebuilds with new titles, and the extra button at the right. makeBar builds a
 * 375-wide row in a fixed 375 by 667 window, with the paging screens' settings unless a style is
 * given, and records each selection callback as a Tap so tests can check how many came and with
 * what. Animations are off in init so frames are final right after each call; the near helpers
 * compare frames to 1e-6 and colours to one step in 255.
 */
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/ScrollView.h"
#include "support/TestMain.h"
#include "ui/QNCustomLabel.h"
#include "ui/QNScrollSegmentView.h"
#include "ui/QNSegmentStyle.h"

#include <QtTest>

namespace {

// Colours the tests compare title labels against: normal and selected.
const QColor kNormal = qn::colorWithHexString(QStringLiteral("575757"));
const QColor kSelected = qn::colorWithHexString(QStringLiteral("ed3232"));

// The settings both paging screens use.
std::shared_ptr<QNSegmentStyle> screensStyle()
{
    // The paging screens' settings: equal-width titles, a moving line and hairline, and title
    // colours that blend between normal and selected.
    auto style = std::make_shared<QNSegmentStyle>();
    style->setShowLine(true);
    style->setShowUnselectedLine(true);
    style->setScrollTitle(false);
    style->setGradualChangeTitleColor(true);
    style->setScrollLineColor(kSelected);
    style->setSegmentHeight(75.0 / 1334.0 * H(667));
    style->setTitleFont(qn::pingFangSCMediumOrSystemFontOfSize(0.04 * W(375)));
    style->setNormalTitleColor(kNormal);
    style->setSelectedTitleColor(kSelected);
    return style;
}

bool near(const QRectF &a, const QRectF &b)
{
    // Matches to 1e-6 in each of x, y, width and height, so fractional frames such as 93.75
    // compare reliably.
    return qAbs(a.x() - b.x()) < 1e-6 && qAbs(a.y() - b.y()) < 1e-6 && qAbs(a.width() - b.width()) < 1e-6
        && qAbs(a.height() - b.height()) < 1e-6;
}

// Within one step of 255 per component.
bool near(const QColor &actual, const QList<double> &rgb255)
{
    // Components are read as fractions and scaled to 0–255, so blended values such as 199.5 can be
    // matched.
    return qAbs(actual.redF() * 255 - rgb255[0]) <= 1 && qAbs(actual.greenF() * 255 - rgb255[1]) <= 1
        && qAbs(actual.blueF() * 255 - rgb255[2]) <= 1;
}

QString describe(const QColor &c)
{
    // Prints a colour on the same 0–255 scale for failure messages.
    return QStringLiteral("(%1, %2, %3)").arg(c.redF() * 255).arg(c.greenF() * 255).arg(c.blueF() * 255);
}

// One selection callback: the label and index it was given.
struct Tap {
    QNCustomLabel *label;
    int index;
};

} // namespace

class tst_QNScrollSegmentView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void equalWidthGeometry_data();
    void equalWidthGeometry();
    void adjustedLineWidth();
    void measuredTitlesSpreadOrFollow_data();
    void measuredTitlesSpreadOrFollow();
    void titleScrollsIntoViewWithinRow_data();
    void titleScrollsIntoViewWithinRow();
    void scalingRuleForEqualWidths_data();
    void scalingRuleForEqualWidths();
    void progressBlendsColoursAndMovesLine_data();
    void progressBlendsColoursAndMovesLine();
    void tapMovesSelectionAndCallsBack();
    void setSelectedIndexIgnoresBadAndSameIndex_data();
    void setSelectedIndexIgnoresBadAndSameIndex();
    void rebuildWithFewerTitles();
    void rebuildKeepingSelectionRepaintsIt();
    void rebuildOnFirstTitleCallsNobody();
    void extraButton();

private:
    QNScrollSegmentView *makeBar(const QStringList &titles, std::shared_ptr<QNSegmentStyle> style = nullptr);
    QWidget *m_window = nullptr;
    QList<Tap> m_taps;
};

void tst_QNScrollSegmentView::init()
{
    // Off so line and scroll moves land at once; cleanup turns it back on because the switch is
    // shared by every row.
    QNScrollSegmentView::setAnimationsEnabled(false);
    m_window = new QWidget;
    m_window->setFixedSize(375, 667);
    m_taps.clear();
}

void tst_QNScrollSegmentView::cleanup()
{
    delete m_window;
    m_window = nullptr;
    QNScrollSegmentView::setAnimationsEnabled(true);
}

QNScrollSegmentView *tst_QNScrollSegmentView::makeBar(const QStringList &titles,
                                                      std::shared_ptr<QNSegmentStyle> style)
{
    // A null style falls back to the paging screens' settings.
    if (!style)
        style = screensStyle();
    // The row height comes from the style, and the callback appends every call to m_taps.
    auto *bar = new QNScrollSegmentView(QRectF(0, 0, 375, style->segmentHeight()), style, titles,
                                        [this](QNCustomLabel *label, int index) { m_taps << Tap{label, index}; },
                                        m_window);
    // Shows the window without waiting for exposure; the test that clicks waits itself.
    m_window->show();
    return bar;
}

void tst_QNScrollSegmentView::equalWidthGeometry_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("hairline");
    QTest::addColumn<QRectF>("secondLabel");
    QTest::addColumn<QRectF>("line");
    QTest::addColumn<QRectF>("hairlineFrame");
    // Four equal titles over 375 are 93.75 wide each. With a hairline the label is 34.5 tall, the
    // 2-tall line sits at 35.5 and the 0.5-tall hairline at 37, together filling a 37.5 row.
    QTest::newRow("four titles, line and hairline") << 4 << true << QRectF(93.75, 0, 93.75, 34.5)
                                                    << QRectF(0, 35.5, 93.75, 2) << QRectF(0, 37, 375, 0.5);
    QTest::newRow("two titles, line and hairline") << 2 << true << QRectF(187.5, 0, 187.5, 34.5)
                                                   << QRectF(0, 35.5, 187.5, 2) << QRectF(0, 37, 375, 0.5);
    // Without a hairline the labels grow to 35.5, and its frame reads as an empty rectangle.
    QTest::newRow("three titles, no hairline: labels keep the line's room only")
        << 3 << false << QRectF(125, 0, 125, 35.5) << QRectF(0, 35.5, 125, 2) << QRectF();
}

void tst_QNScrollSegmentView::equalWidthGeometry()
{
    QFETCH(int, count);
    QFETCH(bool, hairline);
    QFETCH(QRectF, secondLabel);
    QFETCH(QRectF, line);
    QFETCH(QRectF, hairlineFrame);
    auto style = screensStyle();
    style->setShowUnselectedLine(hairline);
    QStringList titles;
    for (int i = 0; i < count; ++i)
        titles << QStringLiteral("标题%1").arg(i);
    QNScrollSegmentView *bar = makeBar(titles, style);

    QCOMPARE(bar->titleLabels().size(), count);
    QVERIFY2(near(bar->titleLabels().at(1)->frame(), secondLabel), qPrintable(QDebug::toString(bar->titleLabels().at(1)->frame())));
    QVERIFY2(near(bar->scrollLineFrame(), line), qPrintable(QDebug::toString(bar->scrollLineFrame())));
    QVERIFY(near(bar->unselectedScrollLineFrame(), hairlineFrame));
    QCOMPARE(bar->unselectedScrollLine() != nullptr, hairline);
    // Title 0 starts selected.
    QCOMPARE(bar->titleLabels().at(0)->textColor(), kSelected);
    QCOMPARE(bar->titleLabels().at(1)->textColor(), kNormal);
    // Back to front: labels, hairline, line.
    const QObjectList row = bar->scrollView()->contentView()->children();
    QCOMPARE(row.last(), bar->scrollLine());
    // The line comes after every label in the content view's children, so it is stacked above
    // them.
    QVERIFY(row.indexOf(bar->titleLabels().last()) < row.indexOf(bar->scrollLine()));
}

void tst_QNScrollSegmentView::adjustedLineWidth()
{
    auto style = screensStyle();
    // With adjusted width the line is the title's text width plus 10, centred in its 187.5 slot:
    // for a 40-wide title it starts at (187.5 − 50) / 2 = 68.75.
    style->setAdjustCoverOrLineWidth(true);
    QNScrollSegmentView *bar = makeBar({"直播", "突发君说"}, style);
    const double width = bar->titleWidths().at(0) + 10;
    QVERIFY(near(bar->scrollLineFrame(), QRectF((187.5 - width) / 2, 35.5, width, 2)));
    bar->setSelectedIndex(1, false);
    const double second = bar->titleWidths().at(1) + 10;
    QVERIFY(near(bar->scrollLineFrame(), QRectF(187.5 + (187.5 - second) / 2, 35.5, second, 2)));
}

void tst_QNScrollSegmentView::measuredTitlesSpreadOrFollow_data()
{
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<bool>("spread");
    QTest::newRow("short titles share the spare room") << QStringList{"一", "二", "三"} << true;
    QTest::newRow("long titles follow each other")
        << QStringList{"很长很长的标题一号", "很长很长的标题二号", "很长很长的标题三号", "很长很长的标题四号"} << false;
}

void tst_QNScrollSegmentView::measuredTitlesSpreadOrFollow()
{
    QFETCH(QStringList, titles);
    QFETCH(bool, spread);
    auto style = std::make_shared<QNSegmentStyle>(); // measured titles are the record's default
    QNScrollSegmentView *bar = makeBar(titles, style);
    const QList<QNCustomLabel *> labels = bar->titleLabels();
    double total = 0;
    // Each title takes its measured width plus the style's margin.
    for (double w : bar->titleWidths())
        total += w + style->titleMargin();
    QCOMPARE(total < 375, spread);
    // When titles leave room, the spare is split equally: s per title, half of it before the first
    // and a full s added to every 15-pixel gap. Example: a total of 300 over 3 titles gives s =
    // 25, a first x of 27.5 and gaps of 40.
    const double s = spread ? (375 - total) / titles.size() : 0;
    QVERIFY(qAbs(labels.first()->frame().x() - (15 + s / 2)) < 1e-6);
    for (int i = 1; i < labels.size(); ++i) {
        const double gap = labels.at(i)->frame().x() - labels.at(i - 1)->frame().right();
        QVERIFY(qAbs(gap - (s + 15)) < 1e-6);
    }
    // Content ends 20 past the last title; when titles exceed 375 the row scrolls.
    QVERIFY(qAbs(bar->scrollView()->contentSize().width() - (labels.last()->frame().right() + 20)) < 1e-6);
}

void tst_QNScrollSegmentView::titleScrollsIntoViewWithinRow_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expect"); // "start", "end" or "centre"
    QTest::newRow("first title: never before the row") << 0 << "start";
    QTest::newRow("middle title: centred") << 3 << "centre";
    QTest::newRow("last title: never past the row's end") << 6 << "end";
}

void tst_QNScrollSegmentView::titleScrollsIntoViewWithinRow()
{
    QFETCH(int, index);
    QFETCH(QString, expect);
    QStringList titles;
    for (int i = 0; i < 7; ++i)
        titles << QStringLiteral("很长的标题%1").arg(i);
    QNScrollSegmentView *bar = makeBar(titles, std::make_shared<QNSegmentStyle>());
    ScrollView *row = bar->scrollView();
    // Makes sure the seven long titles leave the row room to scroll.
    QVERIFY(row->contentSize().width() > 375 + 20);
    // Starts from a nonzero offset so the first title has to scroll back to 0.
    row->setContentOffset(QPointF(50, 0));
    bar->adjustTitleOffSetToCurrentIndex(index);
    // Expected offset: 0 for the first title, content width − 375 for the last, and the title's
    // centre minus 187.5 for a middle one.
    double wanted = 0;
    if (expect == QLatin1String("end"))
        wanted = row->contentSize().width() - 375;
    else if (expect == QLatin1String("centre"))
        wanted = bar->titleLabels().at(index)->frame().center().x() - 375 / 2.0;
    QTRY_VERIFY2(qAbs(row->contentOffset().x() - wanted) < 1e-6, qPrintable(QString::number(row->contentOffset().x())));
    // The call also recolours titles: the chosen one and the next (index 6 wraps to 0) must show
    // the two colours expected from a style left at its defaults.
    QCOMPARE(bar->titleLabels().at(index)->textColor(), QColor(255, 0, 121));
    QCOMPARE(bar->titleLabels().at((index + 1) % 7)->textColor(), QColor(51, 53, 75));
}

void tst_QNScrollSegmentView::scalingRuleForEqualWidths_data()
{
    QTest::addColumn<bool>("line");
    QTest::addColumn<bool>("cover");
    QTest::addColumn<bool>("scales");
    QTest::newRow("neither line nor cover: titles scale") << false << false << true;
    QTest::newRow("line: no scaling") << true << false << false;
    QTest::newRow("cover: no scaling") << false << true << false;
}

void tst_QNScrollSegmentView::scalingRuleForEqualWidths()
{
    QFETCH(bool, line);
    QFETCH(bool, cover);
    QFETCH(bool, scales);
    auto style = screensStyle();
    style->setShowLine(line);
    style->setShowCover(cover);
    // The flag is set to the opposite of the expected result, because the row decides: titles
    // scale only when neither line nor cover shows.
    style->setScaleTitle(!scales);
    QNScrollSegmentView *bar = makeBar({"一", "二"}, style);
    QCOMPARE(style->isScaleTitle(), scales);
    // When scaling applies, the selected title starts at 1.3.
    QCOMPARE(bar->titleLabels().at(0)->currentTransformSx(), scales ? 1.3 : 1.0);
    // A scaled title's frame is its scaled box around the same centre.
    const double height = 37.5 - 2 - 1;
    const double k = scales ? 1.3 : 1.0;
    // Scaled about its centre: with k 1.3 the 187.5-wide label becomes 243.75 wide and starts at
    // −28.125.
    QVERIFY(near(bar->titleLabels().at(0)->frame(),
                 QRectF(93.75 - 93.75 * k, height / 2 - height * k / 2, 187.5 * k, height * k)));
    // Half way from title 0 to title 1, the incoming title gets half the extra scale: 1 + 0.3 ×
    // 0.5 = 1.15.
    bar->adjustUIWithProgress(0.5, 0, 1);
    QCOMPARE(bar->titleLabels().at(1)->currentTransformSx(), scales ? 1.15 : 1.0);
}

void tst_QNScrollSegmentView::progressBlendsColoursAndMovesLine_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("to");
    QTest::addColumn<double>("progress");
    QTest::addColumn<QList<double>>("fromColour");
    QTest::addColumn<QList<double>>("toColour");
    QTest::addColumn<double>("lineX");
    QTest::addColumn<int>("selectedAfter");
    // The blend is linear in progress: at 0.25 the from-title's red goes a quarter of the way from
    // 237 to 87, giving 199.5, and the to-title's goes the other way, giving 124.5. The line moves
    // progress × 93.75, for example 23.4375.
    QTest::newRow("p 0 stays on the from-title") << 0 << 1 << 0.0 << QList<double>{237, 50, 50}
                                                 << QList<double>{87, 87, 87} << 0.0 << 1;
    QTest::newRow("a quarter of the way") << 0 << 1 << 0.25 << QList<double>{199.5, 59.25, 59.25}
                                          << QList<double>{124.5, 77.75, 77.75} << 23.4375 << 1;
    QTest::newRow("half way both titles meet") << 0 << 1 << 0.5 << QList<double>{162, 68.5, 68.5}
                                               << QList<double>{162, 68.5, 68.5} << 46.875 << 1;
    QTest::newRow("p 1 lands on the to-title") << 0 << 1 << 1.0 << QList<double>{87, 87, 87}
                                               << QList<double>{237, 50, 50} << 93.75 << 1;
    // Going backwards the line moves left from 281.25 by half a title width, to 234.375.
    QTest::newRow("backwards from the last title") << 3 << 2 << 0.5 << QList<double>{162, 68.5, 68.5}
                                                   << QList<double>{162, 68.5, 68.5} << 234.375 << 2;
    // With from and to equal, that title stays fully selected at any progress.
    QTest::newRow("same index twice, p 1: selected") << 2 << 2 << 1.0 << QList<double>{237, 50, 50}
                                                     << QList<double>{237, 50, 50} << 187.5 << 2;
    QTest::newRow("same index twice, p 0: still selected") << 2 << 2 << 0.0 << QList<double>{237, 50, 50}
                                                           << QList<double>{237, 50, 50} << 187.5 << 2;
    // A target past the last title is ignored: title 3 keeps its colour and the line stays at
    // 281.25.
    QTest::newRow("target past the titles: rests on the from-title") << 3 << 4 << 0.5 << QList<double>{237, 50, 50}
                                                       << QList<double>{237, 50, 50} << 281.25 << 3;
    // A target of −1 from title 0 likewise leaves title 0 in place.
    QTest::newRow("target -1 of the only page: rests on it") << 0 << -1 << 0.0 << QList<double>{237, 50, 50}
                                          << QList<double>{237, 50, 50} << 0.0 << 0;
}

void tst_QNScrollSegmentView::progressBlendsColoursAndMovesLine()
{
    QFETCH(int, from);
    QFETCH(int, to);
    QFETCH(double, progress);
    QFETCH(QList<double>, fromColour);
    QFETCH(QList<double>, toColour);
    QFETCH(double, lineX);
    QFETCH(int, selectedAfter);
    QNScrollSegmentView *bar = makeBar({"直播", "突发君", "异动君", "文章"});
    bar->adjustUIWithProgress(progress, from, to);
    const QList<QNCustomLabel *> labels = bar->titleLabels();
    // Indexes are clamped only to read a label, so an out-of-range target reads the from-title
    // again.
    const QColor a = labels.at(qBound(0, from, 3))->textColor();
    const QColor b = labels.at(qBound(0, to, 3))->textColor();
    QVERIFY2(near(a, fromColour), qPrintable(describe(a)));
    QVERIFY2(near(b, toColour), qPrintable(describe(b)));
    QVERIFY2(qAbs(bar->scrollLineFrame().x() - lineX) < 1e-6, qPrintable(QString::number(bar->scrollLineFrame().x())));
    QCOMPARE(bar->scrollLineFrame().width(), 93.75);
    // Progress moves oldIndex to an in-range target even at p 0, and it never triggers the
    // selection callback.
    QCOMPARE(bar->oldIndex(), selectedAfter);
    QVERIFY(m_taps.isEmpty());
}

void tst_QNScrollSegmentView::tapMovesSelectionAndCallsBack()
{
    // Animations are on so the line's slide to the tapped title is seen through QTRY.
    QNScrollSegmentView::setAnimationsEnabled(true);
    QNScrollSegmentView *bar = makeBar({"直播", "突发君", "异动君", "文章"});
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QNCustomLabel *third = bar->titleLabels().at(2);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    // A tap calls back once, with the tapped label and its index.
    QCOMPARE(m_taps.size(), 1);
    QCOMPARE(m_taps.first().index, 2);
    QCOMPARE(m_taps.first().label, third);
    QCOMPARE(bar->currentIndex(), 2);
    QCOMPARE(bar->oldIndex(), 2);
    QCOMPARE(third->textColor(), kSelected);
    QCOMPARE(bar->titleLabels().at(0)->textColor(), kNormal);
    // The line slides over to the tapped title.
    QTRY_VERIFY(near(bar->scrollLineFrame(), QRectF(187.5, 35.5, 93.75, 2)));

    // Tapping the selected title does nothing.
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    QCOMPARE(m_taps.size(), 1);
}

void tst_QNScrollSegmentView::setSelectedIndexIgnoresBadAndSameIndex_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<bool>("moves");
    QTest::newRow("a later title") << 3 << true;
    QTest::newRow("the selected title") << 0 << false;
    QTest::newRow("below 0") << -1 << false;
    QTest::newRow("the title count") << 4 << false;
    QTest::newRow("far past the titles") << 100 << false;
}

void tst_QNScrollSegmentView::setSelectedIndexIgnoresBadAndSameIndex()
{
    QFETCH(int, index);
    QFETCH(bool, moves);
    QNScrollSegmentView *bar = makeBar({"直播", "突发君", "异动君", "文章"});
    bar->setSelectedIndex(index, false);
    // A valid move calls back once, as a tap would; the same index or an out-of-range one changes
    // nothing.
    QCOMPARE(m_taps.size(), moves ? 1 : 0);
    QCOMPARE(bar->oldIndex(), moves ? index : 0);
    QCOMPARE(bar->currentIndex(), moves ? index : 0);
    if (moves) {
        // The line sits under the chosen title: index × 93.75, for example 281.25 for 3.
        QVERIFY(near(bar->scrollLineFrame(), QRectF(93.75 * index, 35.5, 93.75, 2)));
        QCOMPARE(bar->titleLabels().at(index)->textColor(), kSelected);
    }
}

void tst_QNScrollSegmentView::rebuildWithFewerTitles()
{
    QNScrollSegmentView *bar = makeBar({"今日热门", "昨日热门"});
    bar->setSelectedIndex(1, false);
    m_taps.clear();
    // The kept selection (1) names no title any more; the move to 0 must still happen and call back.
    bar->reloadTitles({"昨日热门"}, 0, false);
    QCOMPARE(bar->titleLabels().size(), 1);
    QCOMPARE(m_taps.size(), 1);
    QCOMPARE(m_taps.first().index, 0);
    QCOMPARE(bar->oldIndex(), 0);
    QCOMPARE(bar->titleLabels().first()->textColor(), kSelected);
    // With a single title the line spans the whole 375.
    QVERIFY(near(bar->scrollLineFrame(), QRectF(0, 35.5, 375, 2)));
    // Progress updates aimed past the only title stay on it.
    bar->adjustUIWithProgress(0.7, 0, -1);
    QCOMPARE(bar->titleLabels().first()->textColor(), kSelected);
}

void tst_QNScrollSegmentView::rebuildKeepingSelectionRepaintsIt()
{
    QNScrollSegmentView *bar = makeBar({"一", "二", "三"});
    bar->setSelectedIndex(2, false);
    m_taps.clear();
    // Reloading with the selected index unchanged repaints the colours and the line but calls
    // nobody.
    bar->reloadTitles({"甲", "乙", "丙"}, 2, true);
    QVERIFY(m_taps.isEmpty());
    QCOMPARE(bar->titleLabels().at(2)->textColor(), kSelected);
    QCOMPARE(bar->titleLabels().at(0)->textColor(), kNormal);
    // Three titles are 125 wide each, so title 2's line starts at 250.
    QVERIFY(near(bar->scrollLineFrame(), QRectF(250, 35.5, 125, 2)));
}

void tst_QNScrollSegmentView::rebuildOnFirstTitleCallsNobody()
{
    QNScrollSegmentView *bar = makeBar({"今日热门"});
    // The same holds for index 0: no callback, and the line narrows to half of 375 for two titles.
    bar->reloadTitles({"今日热门", "昨日热门"}, 0, false);
    QVERIFY(m_taps.isEmpty());
    QCOMPARE(bar->titleLabels().size(), 2);
    QCOMPARE(bar->titleLabels().at(0)->textColor(), kSelected);
    QCOMPARE(bar->titleLabels().at(1)->textColor(), kNormal);
    QVERIFY(near(bar->scrollLineFrame(), QRectF(0, 35.5, 187.5, 2)));
}

void tst_QNScrollSegmentView::extraButton()
{
    auto style = screensStyle();
    style->setShowExtraButton(true);
    QNScrollSegmentView *bar = makeBar({"一", "二"}, style);
    QVERIFY(bar->extraButton());
    // The button takes 44 at the right edge, so 375 − 44 = 331, and the title row's scroll view
    // shrinks to match.
    QCOMPARE(bar->extraButton()->geometry(), QRectF(331, 5, 44, 27.5).toAlignedRect());
    QCOMPARE(bar->scrollView()->width(), 331);
    // Equal widths divide the whole bar, under the button too.
    QCOMPARE(bar->titleLabels().at(1)->frame().width(), 187.5);
    Button *tapped = nullptr;
    bar->extraButton()->sendTouchUpInside(); // no callback yet: nothing happens
    // The block receives the button that was clicked.
    bar->setExtraButtonOnClickBlock([&tapped](Button *button) { tapped = button; });
    bar->extraButton()->sendTouchUpInside();
    QCOMPARE(tapped, bar->extraButton());
}

VELKO_TEST_MAIN(tst_QNScrollSegmentView)
#include "tst_qnscrollsegmentview.moc"
