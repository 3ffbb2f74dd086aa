/*
 * Tests QNDynamicTabView, a wrapping layout of QNDynamicButton tags built from subscription or
 * hot-word items, each with a delete badge shown in edit mode. init makes a view 375 wide inside a
 * window, turns animations off, and installs a text measure that reads the width from the title,
 * so each test chooses every tag's width. cleanup deletes the window and the view with it. The
 * tests check frames and content size, a tag's title, colour and number, edit mode and badge
 * presses, removal with relayout, the system text measure, and a screenshot with real text.
 */
#include "personal/QNDynamicButton.h"
#include "personal/QNDynamicTabView.h"
#include "platform/foundation/Device.h"
#include "platform/text/Images.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QtTest>

// Lets a list of frames be a data column.
Q_DECLARE_METATYPE(QList<QRectF>)

namespace {

QNSubscribeItem subscription(const QString &id, const QString &name)
{
    QNSubscribeItem item;
    item.setSubsid(id);
    item.setName(name);
    return item;
}

// Hot-word tags get id "1", yet tests expect them to carry number 0 and to report "0", so that id
// never shows on the tag.
QNHotwordItem hotword(const QString &name)
{
    QNHotwordItem item;
    item.setHotid(QStringLiteral("1"));
    item.setName(name);
    return item;
}

// Titles are their own widths, so a table row reads as the widths it lays out.
qreal widthFromTitle(const QString &title) { return title.toDouble(); }

} // namespace

class tst_QNDynamicTabView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void layout_data();
    void layout();
    void tagFromItems();
    void tagNumberAndIdText_data();
    void tagNumberAndIdText();
    void editShowsBadgesOfPresentTagsOnly();
    void deletingReportsAndRelays();
    void deletingTheOnlyTagKeepsTheContentSize();
    void badgeTakesPressesAroundIt();
    void deletedNeighboursSlide();
    void systemMeasure();
    void screenshot();

private:
    QNDynamicButton *addSubscription(const QString &id, const QString &width);

    QWidget *m_window = nullptr;
    QNDynamicTabView *m_view = nullptr;
};

void tst_QNDynamicTabView::initTestCase()
{
    // Screen width 375 matches the view width that rows wrap at.
    Device::setScreenSize(375, 667);
}

void tst_QNDynamicTabView::init()
{
    // Animations are off so frames and positions are final right after each call;
    // deletedNeighboursSlide turns them on for itself.
    QNDynamicTabView::setAnimationsEnabled(false);
    m_window = new QWidget;
    m_window->resize(375, 300);
    m_view = new QNDynamicTabView(m_window);
    m_view->setGeometry(0, 0, 375, 150);
    // With this measure a title of "50" is 50 wide, so each layout row lists widths.
    m_view->setTextMeasure(widthFromTitle);
    m_window->show();
}

void tst_QNDynamicTabView::cleanup()
{
    // The view is the window's child, so deleting the window deletes the view too.
    delete m_window;
    m_window = nullptr;
    m_view = nullptr;
}

QNDynamicButton *tst_QNDynamicTabView::addSubscription(const QString &id, const QString &width)
{
    const QNSubscribeItem item = subscription(id, width);
    // With no hot word the tag takes the first colour.
    m_view->addButtonWithSubItem(&item, QStringLiteral("343434"), nullptr, QStringLiteral("889ab5"));
    // New tags are appended, so the last one in buttonArray is the one just added.
    return m_view->buttonArray().last();
}

void tst_QNDynamicTabView::layout_data()
{
    QTest::addColumn<QStringList>("widths");
    QTest::addColumn<QList<QRectF>>("frames");
    QTest::addColumn<qreal>("contentHeight");

    // Running totals 95, 190, 285.
    QTest::newRow("three share row 0") << QStringList{"50", "50", "50"}
                                       << QList<QRectF>{{15, 10, 80, 30}, {105, 10, 80, 30}, {195, 10, 80, 30}}
                                       << qreal(50);
    // 145, 290, then 435 > 375: the third starts row 1 at its plain width (130),
    // where 275 still fits.
    QTest::newRow("wrap, later row counts plainly")
        << QStringList{"100", "100", "100", "100"}
        << QList<QRectF>{{15, 10, 130, 30}, {155, 10, 130, 30}, {15, 50, 130, 30}, {155, 50, 130, 30}} << qreal(90);
    // A width of 330 makes the running total 330 + 45 = 375, equal to the view width, and it still
    // fits row 0.
    QTest::newRow("total exactly the width stays") << QStringList{"330"} << QList<QRectF>{{15, 10, 360, 30}} << qreal(50);
    // 330.9 totals 375.9, which is truncated to 375 and stays on row 0; the frame keeps the
    // fraction, 360.9.
    QTest::newRow("truncated total at the width stays") << QStringList{"330.9"} << QList<QRectF>{{15, 10, 360.9, 30}}
                                                        << qreal(50);
    // 331 totals 376, so the first tag starts row 1 at y 50. 361 and 40 together pass 375, so the
    // second goes on to row 2 at y 90.
    QTest::newRow("first tag past the width leaves row 0 empty")
        << QStringList{"331", "10"} << QList<QRectF>{{15, 50, 361, 30}, {15, 90, 40, 30}} << qreal(130);
    // The used width is truncated too: 40.7 counts as 40.
    QTest::newRow("fractions truncated")
        << QStringList{"10.7", "10.7"} << QList<QRectF>{{15, 10, 40.7, 30}, {65, 10, 40.7, 30}} << qreal(50);
    // Row 0 at 55 + 290 = 345, the third at 345 + 45 = 390 wraps; row 1 then
    // holds tags up to a plain total of 375.
    QTest::newRow("row 1 fills to the width")
        << QStringList{"10", "245", "0", "300", "0"}
        << QList<QRectF>{{15, 10, 40, 30}, {65, 10, 275, 30}, {15, 50, 30, 30}, {55, 50, 330, 30}, {15, 90, 30, 30}}
        << qreal(130);
}

void tst_QNDynamicTabView::layout()
{
    QFETCH(QStringList, widths);
    QFETCH(QList<QRectF>, frames);
    QFETCH(qreal, contentHeight);

    // Ids 1, 2, 3 and so on give every tag a distinct number.
    for (int i = 0; i < widths.size(); ++i)
        addSubscription(QString::number(i + 1), widths.at(i));
    const QList<QNDynamicButton *> buttons = m_view->buttonArray();
    QCOMPARE(buttons.size(), frames.size());
    for (int i = 0; i < buttons.size(); ++i) {
        QCOMPARE(buttons.at(i)->frame(), frames.at(i));
        // Tags sit in the content view, not directly in the tab view.
        QCOMPARE(buttons.at(i)->parentWidget(), m_view->contentView());
        // The widget position is the frame's top-left rounded by toPoint, while frame() keeps the
        // fractions.
        QCOMPARE(buttons.at(i)->geometry().topLeft(), frames.at(i).topLeft().toPoint());
    }
    // Content width stays 375; the height is the last used row's y plus 40, for example 10 + 40 =
    // 50 for row 0.
    QCOMPARE(m_view->contentSize(), QSizeF(375, contentHeight));
}

void tst_QNDynamicTabView::tagFromItems()
{
    const QNSubscribeItem mine = subscription(QStringLiteral("12"), QStringLiteral("40"));
    const QNHotwordItem hot = hotword(QStringLiteral("60"));
    m_view->addButtonWithSubItem(&mine, QStringLiteral("343434"), nullptr, QStringLiteral("889ab5"));
    // Hot word only: the title comes from the hot word, the colour from the second colour
    // argument, and the number is 0.
    m_view->addButtonWithSubItem(nullptr, QStringLiteral("343434"), &hot, QStringLiteral("889ab5"));
    m_view->addButtonWithSubItem(&mine, QStringLiteral("343434"), &hot, QStringLiteral("889ab5"));
    const QList<QNDynamicButton *> tags = m_view->buttonArray();
    QCOMPARE(tags.size(), 3);

    QCOMPARE(tags[0]->title(), QStringLiteral("40"));
    QCOMPARE(tags[0]->titleColor(), QColor(0x34, 0x34, 0x34));
    // tag() is the subscription id read as a number.
    QCOMPARE(tags[0]->tag(), 12);
    QCOMPARE(tags[1]->title(), QStringLiteral("60"));
    QCOMPARE(tags[1]->titleColor(), QColor(0x88, 0x9a, 0xb5));
    QCOMPARE(tags[1]->tag(), 0);
    // Both given: the hot word's title and colour win, the subscription's number stays.
    QCOMPARE(tags[2]->title(), QStringLiteral("60"));
    QCOMPARE(tags[2]->titleColor(), QColor(0x88, 0x9a, 0xb5));
    QCOMPARE(tags[2]->tag(), 12);

    // The pill: white, round ends, the system font of 15 for the title.
    for (QNDynamicButton *tag : tags) {
        QVERIFY(tag->hasMaskLayer());
        QCOMPARE(tag->maskCornerRadius(), 15.0);
        QCOMPARE(tag->backgroundColor(), QColor(Qt::white));
        QCOMPARE(tag->titleFont().pixelSize(), 15);
        QVERIFY(tag->hasDeleteButton());
        Button *badge = tag->deleteButton();
        // The badge is a 15 × 15 square placed 7 left of and 5 above the tag's corner, so it
        // overlaps that corner.
        QCOMPARE(badge->geometry(), QRect(tag->x() - 7, tag->y() - 5, 15, 15));
        QCOMPARE(Images::nameOf(badge->backgroundImage()), QStringLiteral("personal_center_delete"));
        // Badges start hidden and disabled until edit mode is set.
        QVERIFY(!badge->isVisible());
        QVERIFY(!badge->isEnabled());
    }
}

void tst_QNDynamicTabView::tagNumberAndIdText_data()
{
    QTest::addColumn<QString>("id");
    QTest::addColumn<qint64>("number");
    QTest::addColumn<QString>("reported");

    QTest::newRow("plain") << "12" << qint64(12) << "12";
    // The number drops the leading zeros while the reported text keeps them, so a delete names the
    // exact id.
    QTest::newRow("leading zeros") << "007" << qint64(7) << "007";
    // Leading digits give the number and the rest is ignored; with no leading digits the number is
    // 0.
    QTest::newRow("digits then text") << "12abc" << qint64(12) << "12abc";
    QTest::newRow("not a number") << "abc" << qint64(0) << "abc";
    // 9007199254740993 is 2^53 + 1, which no double can hold, so the number must be read as an
    // integer without passing through a double.
    QTest::newRow("64-bit") << "9007199254740993" << qint64(9007199254740993) << "9007199254740993";
    // A null id gives number 0 and reports "0", the text of that number, just as a hot-word tag
    // does.
    QTest::newRow("no id") << QString() << qint64(0) << "0";
}

void tst_QNDynamicTabView::tagNumberAndIdText()
{
    QFETCH(QString, id);
    QFETCH(qint64, number);
    QFETCH(QString, reported);

    QStringList deleted;
    m_view->setDeleteSubscribeStockBlock([&deleted](const QString &text) { deleted << text; });
    QNDynamicButton *tag = addSubscription(id, QStringLiteral("40"));
    QCOMPARE(tag->tag(), number);
    // Edit mode enables the badge; a disabled badge would not report.
    m_view->setEdit(true);
    // Fires the badge as a tap would, without a mouse event.
    tag->deleteButton()->sendTouchUpInside();
    QCOMPARE(deleted, QStringList{reported});
}

void tst_QNDynamicTabView::editShowsBadgesOfPresentTagsOnly()
{
    QNDynamicButton *first = addSubscription(QStringLiteral("1"), QStringLiteral("40"));
    m_view->setEdit(true);
    QVERIFY(m_view->isEdit());
    QVERIFY(first->isEdit());
    QVERIFY(first->deleteButton()->isVisible());
    QVERIFY(first->deleteButton()->isEnabled());

    // Added while editing: no badge until edit mode is set again.
    QNDynamicButton *second = addSubscription(QStringLiteral("2"), QStringLiteral("40"));
    QVERIFY(m_view->isEdit());
    QVERIFY(!second->isEdit());
    QVERIFY(!second->deleteButton()->isVisible());
    QVERIFY(!second->deleteButton()->isEnabled());
    // Setting edit again, even to the same value, reaches tags added since.
    m_view->setEdit(true);
    QVERIFY(second->deleteButton()->isVisible());

    m_view->setEdit(false);
    QVERIFY(!first->deleteButton()->isVisible());
    QVERIFY(!first->deleteButton()->isEnabled());
    // A badge that is hidden and disabled does nothing when pressed.
    int reports = 0;
    m_view->setDeleteSubscribeStockBlock([&reports](const QString &) { ++reports; });
    first->deleteButton()->sendTouchUpInside();
    QCOMPARE(reports, 0);
    // The press removed nothing either.
    QCOMPARE(m_view->buttonArray().size(), 2);

    // A flag set before the badge exists is kept for it.
    QNDynamicButton loose;
    loose.setEdit(true);
    QVERIFY(!loose.hasDeleteButton());
    QVERIFY(loose.isEdit());
}

void tst_QNDynamicTabView::deletingReportsAndRelays()
{
    QStringList deleted;
    m_view->setDeleteSubscribeStockBlock([&deleted](const QString &id) { deleted << id; });
    addSubscription(QStringLiteral("007"), QStringLiteral("100"));
    QNDynamicButton *middle = addSubscription(QStringLiteral("8"), QStringLiteral("100"));
    QNDynamicButton *last = addSubscription(QStringLiteral("9"), QStringLiteral("100"));
    const QNHotwordItem hot = hotword(QStringLiteral("20"));
    // With three tags 130 wide, row 0 totals 175, 350, then 525 > 375, so the third tag is on row
    // 1 at y 50, as checked next.
    m_view->addButtonWithSubItem(nullptr, QString(), &hot, QStringLiteral("889ab5"));
    QCOMPARE(last->frame(), QRectF(15, 50, 130, 30));
    m_view->setEdit(true);

    // QPointer follows the removed tag, whose deletion comes later, not at once.
    QPointer<QNDynamicButton> gone = m_view->buttonArray().first();
    gone->deleteButton()->sendTouchUpInside();
    QCOMPARE(deleted, QStringList{"007"});
    QCOMPARE(m_view->buttonArray().size(), 3);
    QCOMPARE(m_view->buttonArray().first(), middle);
    // Right after the press the tag is either gone or hidden; QTRY then waits for its deferred
    // deletion.
    QVERIFY(!gone || !gone->isVisible());
    QTRY_VERIFY(!gone);
    // The rest moved up at once (animations off): the third now fits on row 0.
    QCOMPARE(middle->frame(), QRectF(15, 10, 130, 30));
    // Two tags total 350 on row 0, so the second moves up beside the first.
    QCOMPARE(last->frame(), QRectF(155, 10, 130, 30));
    // Once the removed tag is deleted, only three tag widgets remain in the content view.
    QCOMPARE(m_view->contentView()->findChildren<QNDynamicButton *>().size(), 3);

    // A hot-word tag reports 0; without a block a tag is removed all the same.
    m_view->buttonArray().last()->deleteButton()->sendTouchUpInside();
    QCOMPARE(deleted, (QStringList{"007", "0"}));
    m_view->setDeleteSubscribeStockBlock({});
    // With no block set, the press still removes the tag and reports nothing.
    middle->deleteButton()->sendTouchUpInside();
    QCOMPARE(deleted.size(), 2);
    QCOMPARE(m_view->buttonArray(), QList<QNDynamicButton *>{last});
    // The one remaining tag moves to row 0's first slot.
    QCOMPARE(last->frame(), QRectF(15, 10, 130, 30));
}

void tst_QNDynamicTabView::deletingTheOnlyTagKeepsTheContentSize()
{
    // 331 starts row 1, as in layout, giving content height 90.
    addSubscription(QStringLiteral("1"), QStringLiteral("331"));
    QCOMPARE(m_view->contentSize(), QSizeF(375, 90));
    m_view->setEdit(true);
    m_view->buttonArray().first()->deleteButton()->sendTouchUpInside();
    QVERIFY(m_view->buttonArray().isEmpty());
    // Removing the last tag leaves the content size at 90 rather than recomputing it.
    QCOMPARE(m_view->contentSize(), QSizeF(375, 90));
    QTRY_VERIFY(m_view->contentView()->findChildren<QNDynamicButton *>().isEmpty());
    // The badge goes with its tag, leaving no Button children at all.
    QTRY_VERIFY(m_view->contentView()->findChildren<Button *>().isEmpty());

    // setButtonArray(nil) starts an empty list; tags on screen stay there.
    addSubscription(QStringLiteral("2"), QStringLiteral("40"));
    m_view->setButtonArray({});
    QVERIFY(m_view->buttonArray().isEmpty());
    QCOMPARE(m_view->contentView()->findChildren<QNDynamicButton *>().size(), 1);
}

void tst_QNDynamicTabView::badgeTakesPressesAroundIt()
{
    QStringList deleted;
    m_view->setDeleteSubscribeStockBlock([&deleted](const QString &id) { deleted << id; });
    QNDynamicButton *wide = addSubscription(QStringLiteral("1"), QStringLiteral("200"));
    // Mouse clicks need the window on screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    QWidget *content = m_view->contentView();
    const QPoint corner = wide->geometry().topLeft();

    // Not in edit mode: nothing.
    QTest::mouseClick(content, Qt::LeftButton, {}, corner + QPoint(5, 5));
    QVERIFY(deleted.isEmpty());

    m_view->setEdit(true);
    // Far inside the tag: the tag does nothing.
    QTest::mouseClick(content, Qt::LeftButton, {}, wide->geometry().center());
    QVERIFY(deleted.isEmpty());
    // Inside the grown area of the badge, over the tag: the badge.
    QTest::mouseClick(content, Qt::LeftButton, {}, corner + QPoint(20, 18));
    QCOMPARE(deleted, QStringList{"1"});
}

void tst_QNDynamicTabView::deletedNeighboursSlide()
{
    // Animations are on for this test only; init turns them off again for the next.
    QNDynamicTabView::setAnimationsEnabled(true);
    addSubscription(QStringLiteral("1"), QStringLiteral("100"));
    QNDynamicButton *second = addSubscription(QStringLiteral("2"), QStringLiteral("100"));
    // The first tag is 130 wide, so with a gap of 10 from x 15 the second sits at 15 + 130 + 10 =
    // 155.
    QCOMPARE(second->pos(), QPoint(155, 10));
    m_view->setEdit(true);
    m_view->buttonArray().first()->deleteButton()->sendTouchUpInside();
    // The frame is the new one at once; the tag itself gets there in an animation,
    // its badge following it.
    QCOMPARE(second->frame(), QRectF(15, 10, 130, 30));
    QTRY_COMPARE(second->pos(), QPoint(15, 10));
    // The badge keeps its offset from the tag: 15 − 7 = 8 and 10 − 5 = 5.
    QCOMPARE(second->deleteButton()->geometry().topLeft(), QPoint(8, 5));
}

void tst_QNDynamicTabView::systemMeasure()
{
    // An empty title measures 0.
    QCOMPARE(QNDynamicTabView::systemTextWidth(QString()), 0.0);
    const qreal one = QNDynamicTabView::systemTextWidth(QStringLiteral("芯片"));
    QVERIFY(one > 20);
    // Doubling the text must widen the measure.
    QVERIFY(QNDynamicTabView::systemTextWidth(QStringLiteral("芯片芯片")) > one);
}

void tst_QNDynamicTabView::screenshot()
{
    // Real font widths replace the title-as-width measure, so the rows wrap as they would on
    // screen.
    m_view->setTextMeasure(&QNDynamicTabView::systemTextWidth);
    QPalette pal = m_window->palette();
    pal.setColor(QPalette::Window, QColor(0xec, 0xec, 0xec));
    m_window->setPalette(pal);
    const QStringList names{QStringLiteral("贵州茅台"), QStringLiteral("新能源汽车"), QStringLiteral("招商银行"),
                            QStringLiteral("人工智能"), QStringLiteral("锂电池"), QStringLiteral("5G"),
                            QStringLiteral("中国平安"), QStringLiteral("区块链")};
    for (int i = 0; i < names.size(); ++i) {
        const QNSubscribeItem item = subscription(QString::number(i + 1), names.at(i));
        m_view->addButtonWithSubItem(&item, QStringLiteral("343434"), nullptr, QString());
    }
    m_view->setEdit(true);
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Every tag on the screen's width, rows wrapping as the totals say.
    for (QNDynamicButton *tag : m_view->buttonArray()) {
        QVERIFY2(tag->frame().left() >= 15, qPrintable(tag->title()));
        QVERIFY2(tag->frame().right() <= m_view->width(), qPrintable(tag->title()));
        // QRectF::right() is x + width, while QRect::right() is x + width − 1. That is why the
        // frame is checked with ≤ and the widget with <.
        QVERIFY2(tag->geometry().right() < m_view->contentView()->width(), qPrintable(tag->title()));
    }
    // Saves the window image under this name; the test asserts nothing about its pixels.
    Screenshot::save(m_window, QStringLiteral("tag_view_editing"));
}

VELKO_TEST_MAIN(tst_QNDynamicTabView)
#include "tst_qndynamictabview.moc"
