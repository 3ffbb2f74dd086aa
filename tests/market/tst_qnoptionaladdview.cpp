/*
 * Tests the search screen on top of a stock-list model that loads its list from a local server.
 * The screen starts with a hint button over the search field and a cover that hides the empty
 * table. Searching happens only while the field is being edited, and matches by code, by initials,
 * by exchange prefix (capped at 30 rows) and by Han text. Text typed before the list arrives is
 * searched once the list lands. Ending editing by a touch or by a drag keeps both the text and the
 * results, and the tests also check the magnifier's grey and when the clear button shows. Rows
 * pass add taps and selections to callbacks set on the view. init builds the environment, installs
 * the market routes, then creates the model and the view; cleanup takes them down in reverse
 * order.
 */
#include "market/QNOptionalAddStockTableViewCell.h"
#include "market/QNOptionalAddView.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/TableView.h"
#include "support/MarketStandIn.h"
#include "support/StandInEnvironment.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QToolButton>
#include <QtTest>

namespace {

// Server name under which the "/stock/list" route is held or counted.
const QString kMain = QStringLiteral("main");

// Lists the codes in result order, so two result lists can be compared with QCOMPARE.
QStringList codesOf(const QNOptionalAddStocksItemList &items)
{
    QStringList codes;
    for (const QNOptionalAddStocksItem &item : items)
        codes << item.code();
    return codes;
}

// The darkest grey painted in a part of an image (0 black … 255 white).
int darkest(const QImage &image, const QRect &part)
{
    // Starts at white, so an area with no opaque pixels reports 255. Only pixels with alpha above
    // 200 count, which keeps transparent background and faint antialiased edges from lowering the
    // result.
    int value = 255;
    // Clipping keeps pixelColor inside the image when the rect reaches past it, for example after
    // scaling by the device pixel ratio.
    const QRect area = part.intersected(image.rect());
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() > 200)
                value = qMin(value, qGray(c.rgb()));
        }
    }
    return value;
}

// The field's clear button, when the user can see it.
QToolButton *shownClearButton(QLineEdit *field)
{
    // The clear button is told apart from the leading magnifier by position: it is the one in the
    // field's right half. isVisibleTo(field) checks visibility relative to the field itself.
    for (QToolButton *button : field->findChildren<QToolButton *>()) {
        if (button->isVisibleTo(field) && button->x() > field->width() / 2)
            return button;
    }
    return nullptr;
}

} // namespace

class tst_QNOptionalAddView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();

    void startsWithTheHintAndTheCover();
    void typingSearchesAndShowsRows();
    void typingBeforeTheListArrives();
    void touchOutsideTheFieldEndsEditingAndKeepsResults();
    void magnifierAndClearButton();
    void rowsReportTapsAndAdds();

private:
    void loadList();
    void startEditing();
    QNOptionalAddStockTableViewCell *row(int index) const;

    std::unique_ptr<StandInEnvironment> m_env;
    std::unique_ptr<MarketStandIn> m_market;
    QNOptionalAddStocksListModel *m_model = nullptr;
    QNOptionalAddView *m_view = nullptr;
};

void tst_QNOptionalAddView::init()
{
    m_env = std::make_unique<StandInEnvironment>();
    m_market = std::make_unique<MarketStandIn>();
    // Routes go onto the environment's server, where the model's list request will be answered.
    m_market->install(m_env->server());
    m_model = new QNOptionalAddStocksListModel;
    m_view = new QNOptionalAddView;
    m_view->setOptionalAddStocksListModel(m_model);
    m_view->resize(375, 554);
    m_view->show();
    m_view->activateWindow();
    // The window must be active so the field can take focus and key clicks reach it.
    QVERIFY(QTest::qWaitForWindowActive(m_view));
}

void tst_QNOptionalAddView::cleanup()
{
    // The view is deleted before the model it was given. The market is reset before the
    // environment whose server it was installed on.
    delete m_view;
    delete m_model;
    m_view = nullptr;
    m_model = nullptr;
    m_market.reset();
    m_env.reset();
}

void tst_QNOptionalAddView::loadList()
{
    bool loaded = false;
    // QTRY spins the event loop until the success callback runs; hasLoadedList then confirms that
    // the model kept the list.
    m_model->loadOptionalAddStocksOnSuccess([&loaded](QNOptionalAddStocksListModel &) { loaded = true; });
    QTRY_VERIFY(loaded);
    QVERIFY(m_model->hasLoadedList());
}

void tst_QNOptionalAddView::startEditing()
{
    // The hint button covers the field, and touching it starts editing. Editing may begin only
    // after the event loop runs, hence QTRY.
    m_view->placeholderButton()->sendTouchUpInside();
    QTRY_VERIFY(m_view->isSearchFieldEditing());
}

QNOptionalAddStockTableViewCell *tst_QNOptionalAddView::row(int index) const
{
    // Looks in section 0. The result is null when the row has no cell or the cell is of another
    // type.
    return qobject_cast<QNOptionalAddStockTableViewCell *>(m_view->contentTableView()->cellForRow(IndexPath(0, index)));
}

void tst_QNOptionalAddView::startsWithTheHintAndTheCover()
{
    // The strip is 45 high. The field sits 10 from the top, is 25 tall and is inset 15 on each
    // side, giving 375 − 2×15 = 345, and the hint button takes exactly the field's rect.
    QCOMPARE(m_view->searchBackView()->geometry(), QRect(0, 0, 375, 45));
    QCOMPARE(m_view->searchBackView()->palette().color(QPalette::Window), QColor(0xe6, 0xe6, 0xe6));
    QCOMPARE(m_view->searchBar()->geometry(), QRect(15, 10, 345, 25));
    QCOMPARE(m_view->placeholderButton()->geometry(), m_view->searchBar()->geometry());
    QCOMPARE(m_view->placeholderButton()->title(), QStringLiteral("  输入股票代码／股票名称／首字母"));
    QVERIFY(m_view->placeholderButton()->isVisible());
    QVERIFY(!m_view->isSearchFieldEditing());
    QCOMPARE(m_view->lineView()->geometry().top(), 45);
    QVERIFY(m_view->coverView()->isVisible());
    // bottom() is height − 1, so the cover reaches the view's bottom edge.
    QCOMPARE(m_view->coverView()->geometry().bottom(), m_view->height() - 1);
    QVERIFY(!m_view->contentTableView()->isVisible());
    QVERIFY(m_view->dataMArray().isEmpty());

    // Text set while the field is not being edited searches nothing.
    loadList();
    // Setting text outside editing finds nothing, even though the list is loaded.
    m_view->searchBar()->setText(QStringLiteral("600519"));
    QVERIFY(m_view->dataMArray().isEmpty());
}

void tst_QNOptionalAddView::typingSearchesAndShowsRows()
{
    loadList();
    startEditing();
    QVERIFY(!m_view->placeholderButton()->isVisible());
    QVERIFY(m_view->searchBar()->hasFocus());

    // "60051" already finds rows, and the sixth digit narrows them to sh600519 alone, so each
    // keystroke runs the search again.
    QTest::keyClicks(m_view->searchBar(), QStringLiteral("60051"));
    QVERIFY(!m_view->dataMArray().isEmpty());
    QTest::keyClick(m_view->searchBar(), Qt::Key_9);
    QCOMPARE(codesOf(m_view->dataMArray()), QStringList{"sh600519"});
    QVERIFY(m_view->contentTableView()->isVisible());
    QVERIFY(!m_view->coverView()->isVisible());
    QCOMPARE(m_view->contentTableView()->geometry().top(), 45);
    QCOMPARE(m_view->contentTableView()->numberOfRows(0), 1);
    // Rows are 43 high, the same height the cell test uses.
    QCOMPARE(m_view->contentTableView()->rectForRow(IndexPath(0, 0)).height(), 43.0);
    QCOMPARE(row(0)->nameLabel()->text(), QStringLiteral("贵州茅台 (SH600519)"));

    // Initials in either case; the whole exchange through its prefix, capped at 30.
    m_view->searchBar()->clear();
    // Lower-case initials match too.
    QTest::keyClicks(m_view->searchBar(), QStringLiteral("gzmt"));
    QVERIFY(codesOf(m_view->dataMArray()).contains(QStringLiteral("sh600519")));
    m_view->searchBar()->clear();
    QTest::keyClicks(m_view->searchBar(), QStringLiteral("sh"));
    // The "sh" prefix alone matches Shanghai codes; the results stop at 30, and the table shows
    // the same count.
    QCOMPARE(m_view->dataMArray().size(), 30);
    QCOMPARE(m_view->contentTableView()->numberOfRows(0), 30);
    for (const QNOptionalAddStocksItem &item : m_view->dataMArray())
        QVERIFY(item.code().startsWith(QStringLiteral("sh")));

    // Nothing found, or the text emptied: the cover comes back.
    QTest::keyClicks(m_view->searchBar(), QStringLiteral("qqq"));
    // keyClicks appends, so the text becomes "shqqq", which matches nothing.
    QVERIFY(m_view->dataMArray().isEmpty());
    QVERIFY(m_view->coverView()->isVisible());
    QVERIFY(!m_view->contentTableView()->isVisible());
    // Unlike before editing, setText during editing does search.
    m_view->searchBar()->setText(QStringLiteral("平安"));
    QVERIFY(!m_view->dataMArray().isEmpty());
    m_view->searchBar()->clear();
    QVERIFY(m_view->dataMArray().isEmpty());
    QVERIFY(m_view->coverView()->isVisible());
}

void tst_QNOptionalAddView::typingBeforeTheListArrives()
{
    // Holding the list reply means typing happens before any list exists.
    m_env->server().holdReplies(kMain, "/stock/list");
    bool loaded = false;
    m_model->loadOptionalAddStocksOnSuccess([&loaded](QNOptionalAddStocksListModel &) { loaded = true; });
    // Waits until the request has reached the server, so the typing happens while it is pending.
    QTRY_COMPARE(m_env->server().requests(kMain, "/stock/list").size(), 1);
    startEditing();
    QTest::keyClicks(m_view->searchBar(), QStringLiteral("60051"));
    // With no list there are no results, and the cover stays.
    QVERIFY(m_view->dataMArray().isEmpty());
    QVERIFY(m_view->coverView()->isVisible());

    m_env->server().releaseHeldReplies();
    QTRY_VERIFY(loaded);
    // The arrival searches the text typed meanwhile: its rows show without another keystroke.
    QVERIFY(!m_view->dataMArray().isEmpty());
    for (const QString &code : codesOf(m_view->dataMArray()))
        QVERIFY2(code.contains(QStringLiteral("60051")), qPrintable(code));
    QVERIFY(!m_view->coverView()->isVisible());
    QVERIFY(m_view->contentTableView()->isVisible());
    QCOMPARE(m_view->contentTableView()->numberOfRows(0), int(m_view->dataMArray().size()));
    QVERIFY(row(0));
    QVERIFY(row(0)->nameLabel()->text().contains(QStringLiteral("60051")));
    // More than 20 pixels in the label's text colour show that the row was actually painted, not
    // just created.
    QVERIFY(Screenshot::pixelsLike(row(0)->nameLabel(), row(0)->nameLabel()->textColor()) > 20);
    QTest::keyClick(m_view->searchBar(), Qt::Key_9);
    QCOMPARE(codesOf(m_view->dataMArray()), QStringList{"sh600519"});
}

void tst_QNOptionalAddView::touchOutsideTheFieldEndsEditingAndKeepsResults()
{
    loadList();
    startEditing();
    // Typed through an input method: one change with the whole text.
    m_view->searchBar()->insert(QStringLiteral("银行"));
    const QNOptionalAddStocksItemList results = m_view->dataMArray();
    QVERIFY(!results.isEmpty());

    // A touch on the strip's margin.
    QTest::mouseClick(m_view->searchBackView(), Qt::LeftButton, {}, QPoint(5, 20));
    QVERIFY(!m_view->isSearchFieldEditing());
    QVERIFY(m_view->placeholderButton()->isVisible());
    QCOMPARE(m_view->searchBar()->text(), QStringLiteral("银行"));
    // Ending editing leaves the results untouched.
    QCOMPARE(codesOf(m_view->dataMArray()), codesOf(results));

    // Back to the field: the old text, the same results until the text changes.
    startEditing();
    QCOMPARE(m_view->searchBar()->text(), QStringLiteral("银行"));
    // Starting to edit again does not re-run the search for the unchanged text.
    QCOMPARE(codesOf(m_view->dataMArray()), codesOf(results));
    QTest::keyClicks(m_view->searchBar(), QStringLiteral("zzzz"));
    // The text is now "银行zzzz", which matches nothing.
    QVERIFY(m_view->dataMArray().isEmpty());

    // Dragging the results puts the keyboard away and leaves the hint hidden.
    Q_EMIT m_view->contentTableView()->willBeginDragging();
    QVERIFY(!m_view->isSearchFieldEditing());
    QVERIFY(!m_view->placeholderButton()->isVisible());
}

void tst_QNOptionalAddView::magnifierAndClearButton()
{
    loadList();
    // The magnifier image's own darkest grey is the reference. It must be below 200 for the
    // comparison to mean anything.
    const QImage magnifier = Images::named(QStringLiteral("personal_center_search")).toImage();
    const int ink = darkest(magnifier, magnifier.rect());
    QVERIFY(ink < 200);

    // The magnifier in front of the text is drawn in its own grey, as on the hint.
    startEditing();
    QLineEdit *field = m_view->searchBar();
    const QImage painted = field->grab().toImage();
    // grab yields an image at the device pixel ratio, so the icon's widget rect is multiplied by
    // it: at ratio 2, a 16×16 icon at (4,4) covers (8,8) with size 32×32 in the image.
    const qreal ratio = painted.devicePixelRatio();
    QToolButton *leadingIcon = nullptr;
    // The leading icon is a visible tool button in the field's left half. If there are several,
    // the last one found is used.
    for (QToolButton *button : field->findChildren<QToolButton *>()) {
        if (button->isVisibleTo(field) && button->x() < field->width() / 2)
            leadingIcon = button;
    }
    QVERIFY(leadingIcon);
    const QRect leading = QRectF(QPointF(leadingIcon->geometry().topLeft()) * ratio, QSizeF(leadingIcon->size()) * ratio).toRect();
    // The tolerance is 12 grey levels either way.
    QVERIFY2(qAbs(darkest(painted, leading) - ink) <= 12,
             qPrintable(QStringLiteral("magnifier drawn at grey %1, the image's is %2").arg(darkest(painted, leading)).arg(ink)));

    // The clear button shows only while the field is edited and holds text.
    QVERIFY(!shownClearButton(field));
    QTest::keyClicks(field, QStringLiteral("600"));
    // The clear button's visibility may change only after events are processed, hence QTRY.
    QTRY_VERIFY(shownClearButton(field));
    // Dragging the results ends editing and leaves the field (with its text) in view.
    Q_EMIT m_view->contentTableView()->willBeginDragging();
    QVERIFY(!m_view->isSearchFieldEditing());
    QVERIFY(field->isVisible());
    QCOMPARE(field->text(), QStringLiteral("600"));
    // With editing over, the clear button hides although text remains, while the magnifier keeps
    // its grey.
    QTRY_VERIFY(!shownClearButton(field));
    const QImage resting = field->grab().toImage();
    QVERIFY(qAbs(darkest(resting, leading) - ink) <= 12);

    // Editing again brings it back.
    QTest::mouseClick(field, Qt::LeftButton, {}, field->rect().center());
    QTRY_VERIFY(m_view->isSearchFieldEditing());
    QTRY_VERIFY(shownClearButton(field));
}

void tst_QNOptionalAddView::rowsReportTapsAndAdds()
{
    loadList();
    // With sz000001 watched, a search for "000001" must return both the stock and the index
    // sh000001, and only the stock should be marked.
    auto watched = std::make_shared<QNStockItem>();
    watched->setCode(QStringLiteral("sz000001"));
    m_view->setOptionalStocks({watched});
    startEditing();
    QTest::keyClicks(m_view->searchBar(), QStringLiteral("000001"));
    QVERIFY(m_view->dataMArray().size() >= 2);
    const int stockRow = int(codesOf(m_view->dataMArray()).indexOf(QStringLiteral("sz000001")));
    const int indexRow = int(codesOf(m_view->dataMArray()).indexOf(QStringLiteral("sh000001")));
    QVERIFY(stockRow >= 0 && indexRow >= 0);
    QVERIFY(row(stockRow)->isStockAdded());
    QVERIFY(!row(indexRow)->isStockAdded());

    // Without callbacks, taps do nothing.
    row(indexRow)->addButton()->sendTouchUpInside();
    // The point (30,20) lies on the name side, away from the add button, so the click selects the
    // row.
    QTest::mouseClick(row(indexRow), Qt::LeftButton, {}, QPoint(30, 20));

    QStringList added;
    QStringList opened;
    // The add callback receives only the code; the select callback receives the whole item.
    m_view->setDidSelectCellAddStockBlock([&added](const QString &code) { added << code; });
    m_view->setDidSelectCellBlock([&opened](const QNOptionalAddStocksItem &item) { opened << item.code(); });
    row(indexRow)->addButton()->sendTouchUpInside();
    QTest::mouseClick(row(stockRow), Qt::LeftButton, {}, QPoint(30, 20));
    QCOMPARE(added, QStringList{"sh000001"});
    QCOMPARE(opened, QStringList{"sz000001"});
    // The tapped row does not stay selected.
    QVERIFY(m_view->contentTableView()->indexPathsForSelectedRows().isEmpty());
}

VELKO_TEST_MAIN(tst_QNOptionalAddView)
#include "tst_qnoptionaladdview.moc"
