/*
 * Checks QNTabControl, a row of title buttons with a sliding bar under the selected one and a thin
 * line along the bottom. It covers default colours, fonts and frames, and a layout split evenly
 * across the width. A tap recolours titles at once but calls the item's handler only when the
 * slide ends, and an interrupted slide calls only the last one. It also checks bar height changes,
 * the colour setters and the refusal of out-of-range indexes. Lists that shrink or are empty are
 * handled, and later edits to the caller's items do not reach the control. Most tests size the
 * control 375 by 40 with fourItems(), so each button is 375 / 4 = 93.75 wide.
 */
#include "core/foundation/ColorHelpers.h"
#include "platform/ui/Button.h"
#include "support/TestMain.h"
#include "ui/QNTabControl.h"

#include <QtTest>

namespace {
// Lets expected colours be written as Latin-1 hex literals such as "f54343", read through the same
// helper the control's colours are compared against.
QColor hex(const char *t) { return qn::colorWithHexString(QString::fromLatin1(t)); }
} // namespace

class tst_QNTabControl : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void defaults();
    void fourItemsLayout_data();
    void fourItemsLayout();
    void tapSlidesThenCallsHandlerOnce();
    void interruptedSlideCallsOnlyTheLast();
    void sliderHeightAtOnceTopAtNextLayout();
    void textColorPaintsAllUntilNextSelection();
    void colourSetters();
    void outOfRangeIndexesAreIgnored_data();
    void outOfRangeIndexesAreIgnored();
    void fewerItemsAfterLaterSelection();
    void emptyItems();
    void itemsAreCopies();

private:
    QList<QNTabControlItem> fourItems(QList<QString> *calls);
};

// Builds four items whose handlers append the handled item's title to calls; with nullptr the
// handlers record nothing, so tests passing nullptr make no claim about handler calls.
QList<QNTabControlItem> tst_QNTabControl::fourItems(QList<QString> *calls)
{
    QList<QNTabControlItem> items;
    for (const QString &t : {QStringLiteral("分时"), QStringLiteral("日K"), QStringLiteral("周K"), QStringLiteral("月K")})
        items.append(QNTabControlItem(t, [calls](const QNTabControlItem &item) {
            if (calls)
                calls->append(item.title());
        }));
    return items;
}

void tst_QNTabControl::defaults()
{
    QNTabControl control(fourItems(nullptr));
    // Here layout happens only on layoutIfNeeded, so the frames read below are the laid-out ones.
    control.resize(375, 40);
    control.layoutIfNeeded();
    // Index 0 starts selected, so the first title is red and the other three grey.
    QCOMPARE(control.selectedIndex(), quint64(0));
    QCOMPARE(control.buttons().size(), 4);
    QCOMPARE(control.buttons().at(0)->titleColor(), hex("f54343"));
    for (int i = 1; i < 4; ++i)
        QCOMPARE(control.buttons().at(i)->titleColor(), hex("575757"));
    QCOMPARE(control.sliderHeight(), 2.0);
    QCOMPARE(control.sliderFrame().height(), 2.0);
    QCOMPARE(control.sliderLayerColor(), hex("f54343"));
    QCOMPARE(control.bottomLineLayerColor(), hex("dddddd"));
    // The bottom line is 0.5 high on the bottom edge, with its top at 40 - 0.5 = 39.5 and spanning
    // the full 375.
    QCOMPARE(control.bottomLineFrame(), QRectF(0, 40 - 0.5, 375, 0.5));
    QCOMPARE(control.textFont().pixelSize(), 15);
    // The title font also reaches each button, checked here on the third.
    QCOMPARE(control.buttons().at(2)->titleFont().pixelSize(), 15);
}

void tst_QNTabControl::fourItemsLayout_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<double>("left");
    QTest::newRow("first") << 0 << 0.0;
    // Each button's left is index × 93.75: 1 gives 93.75, 2 gives 187.5 and 3 gives 281.25.
    QTest::newRow("second") << 1 << 93.75;
    QTest::newRow("third") << 2 << 187.5;
    QTest::newRow("fourth") << 3 << 281.25;
}

void tst_QNTabControl::fourItemsLayout()
{
    QFETCH(int, index);
    QFETCH(double, left);
    QNTabControl control(fourItems(nullptr));
    control.resize(375, 40);
    control.layoutIfNeeded();
    const QRectF frame = control.buttonFrame(index);
    QCOMPARE(frame.left(), left);
    QCOMPARE(frame.width(), 93.75);
    // Buttons span y 2 to 38, leaving the bottom 2 pixels, the default bar height, for the bar.
    QCOMPARE(frame.height(), 36.0);
    QCOMPARE(frame.top(), 2.0);
}

void tst_QNTabControl::tapSlidesThenCallsHandlerOnce()
{
    QList<QString> calls;
    QWidget window;
    window.resize(375, 667);
    QNTabControl control(fourItems(&calls), &window);
    // A shown window lets the click go through the button's own mouse handling.
    control.setGeometry(0, 100, 375, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QCOMPARE(control.sliderFrame().left(), 0.0);

    Button *third = control.buttons().at(2);
    QTest::mouseClick(third, Qt::LeftButton, {}, third->rect().center());
    // The titles recolour at once; the handler waits for the slide.
    QCOMPARE(control.selectedIndex(), quint64(2));
    QCOMPARE(third->titleColor(), hex("f54343"));
    QCOMPARE(control.buttons().at(0)->titleColor(), hex("575757"));
    // The handler has not run yet because the bar is still sliding.
    QVERIFY(calls.isEmpty());
    QVERIFY(control.isAnimating());
    // The third title's handler runs once the slide ends, so the call is polled for.
    QTRY_COMPARE(calls, QList<QString>{QStringLiteral("周K")});
    QCOMPARE(control.sliderFrame().left(), 187.5);
    QCOMPARE(control.sliderFrame().width(), 93.75);
    // A further 100 ms wait confirms the handler is not called a second time.
    QTest::qWait(100);
    QCOMPARE(calls.size(), 1);
}

void tst_QNTabControl::interruptedSlideCallsOnlyTheLast()
{
    QList<QString> calls;
    QNTabControl control(fourItems(&calls));
    control.resize(375, 40);
    // The second selection starts before the first slide ends, and only its handler runs, with the
    // bar ending under button 3 at 281.25.
    control.performSelection(1);
    control.performSelection(3);
    QTRY_COMPARE(calls, QList<QString>{QStringLiteral("月K")});
    QCOMPARE(control.sliderFrame().left(), 281.25);
}

void tst_QNTabControl::sliderHeightAtOnceTopAtNextLayout()
{
    QNTabControl control(fourItems(nullptr));
    control.resize(375, 40);
    control.layoutIfNeeded();
    // With the default height of 2 the bar's top is 40 - 2 = 38.
    QCOMPARE(control.sliderFrame().top(), 38.0);
    control.setSliderHeight(3);
    // The new height applies at once, but the top waits for the next layout, so for now the bar's
    // bottom reaches 41, past the control.
    QCOMPARE(control.sliderFrame().height(), 3.0);
    QCOMPARE(control.sliderFrame().top(), 38.0);
    QCOMPARE(control.sliderFrame().width(), 93.75);
    control.layoutSubviews();
    // After layout the top moves to 40 - 3 = 37.
    QCOMPARE(control.sliderFrame().top(), 37.0);
    control.setSliderHeight(0);
    // A height of 0 falls back to the default 2 instead of keeping the previous 3.
    QCOMPARE(control.sliderHeight(), 2.0);
}

void tst_QNTabControl::textColorPaintsAllUntilNextSelection()
{
    QNTabControl control(fourItems(nullptr));
    control.resize(375, 40);
    control.setSelectedIndex(1);
    // setTextColor repaints every title, the selected one included, and from then on is the colour
    // of unselected titles.
    control.setTextColor(Qt::blue);
    for (Button *b : control.buttons())
        QCOMPARE(b->titleColor(), QColor(Qt::blue));
    control.setSelectedIndex(2);
    // The new selection turns red, while button 1, the old selection, stays blue instead of going
    // back to grey.
    QCOMPARE(control.buttons().at(2)->titleColor(), hex("f54343"));
    QCOMPARE(control.buttons().at(1)->titleColor(), QColor(Qt::blue));
}

void tst_QNTabControl::colourSetters()
{
    QNTabControl control(fourItems(nullptr));
    // The bar and bottom line colours are kept apart from the red of the selected title, which the
    // last check shows.
    control.setSliderColor(Qt::green);
    control.setBottomLineColor(Qt::black);
    QCOMPARE(control.sliderLayerColor(), QColor(Qt::green));
    QCOMPARE(control.bottomLineLayerColor(), QColor(Qt::black));
    // The selected title keeps its own red whatever the bar's colour.
    control.setSelectedIndex(3);
    QCOMPARE(control.buttons().at(3)->titleColor(), hex("f54343"));
}

void tst_QNTabControl::outOfRangeIndexesAreIgnored_data()
{
    QTest::addColumn<quint64>("index");
    QTest::newRow("one past the end") << quint64(4);
    QTest::newRow("far past the end") << quint64(40);
    // The largest quint64 shows that no overflow in the bound check turns it into a valid index.
    QTest::newRow("max") << std::numeric_limits<quint64>::max();
}

void tst_QNTabControl::outOfRangeIndexesAreIgnored()
{
    QFETCH(quint64, index);
    QList<QString> calls;
    QNTabControl control(fourItems(&calls));
    control.resize(375, 40);
    control.setSelectedIndex(1);
    // Both setters get the bad index after a valid selection of 1, which must survive with no
    // animation and no handler call.
    control.setSelectedIndex(index);
    control.performSelection(index);
    QCOMPARE(control.selectedIndex(), quint64(1));
    QCOMPARE(control.buttons().at(1)->titleColor(), hex("f54343"));
    QVERIFY(!control.isAnimating());
    QVERIFY(calls.isEmpty());
}

void tst_QNTabControl::fewerItemsAfterLaterSelection()
{
    QList<QString> calls;
    QNTabControl control(fourItems(&calls));
    control.resize(375, 40);
    control.setSelectedIndex(3);
    // The new list keeps only the first two items while the selection still says 3.
    control.setItems(fourItems(&calls).mid(0, 2));
    control.layoutIfNeeded();
    QCOMPARE(control.buttons().size(), 2);
    // Two buttons split 375, so button 1 starts at 187.5.
    QCOMPARE(control.buttonFrame(1).left(), 187.5);
    // Index 3 has no button any more, so the bar hides and every title is grey until a valid
    // selection.
    QVERIFY(!control.isSliderVisible());
    for (Button *b : control.buttons())
        QCOMPARE(b->titleColor(), hex("575757"));
    control.performSelection(1);
    // The replacement items' handlers are the ones used: selecting 1 calls the second title's.
    QTRY_COMPARE(calls, QList<QString>{QStringLiteral("日K")});
    QVERIFY(control.isSliderVisible());
    QCOMPARE(control.selectedIndex(), quint64(1));
}

void tst_QNTabControl::emptyItems()
{
    // With no items every selection call is ignored and the bar stays hidden, while the bottom
    // line still spans the full width.
    QNTabControl control({});
    control.resize(375, 40);
    control.layoutIfNeeded();
    QVERIFY(control.buttons().isEmpty());
    control.performSelection(0);
    control.setSelectedIndex(0);
    QVERIFY(!control.isSliderVisible());
    QCOMPARE(control.bottomLineFrame().width(), 375.0);
    control.grab(); // paints without touching a missing title
}

void tst_QNTabControl::itemsAreCopies()
{
    QNTabControlItem item(QStringLiteral("a"), {});
    QNTabControl control({item});
    // The control holds its own copy: renaming the caller's item afterwards changes neither
    // items() nor the button's title.
    item.setTitle(QStringLiteral("b"));
    QCOMPARE(control.items().first().title(), QStringLiteral("a"));
    QCOMPARE(control.buttons().first()->currentTitle(), QStringLiteral("a"));
}

VELKO_TEST_MAIN(tst_QNTabControl)
#include "tst_qntabcontrol.moc"
