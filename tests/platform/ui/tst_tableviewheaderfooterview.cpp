/*
 * Tests TableViewHeaderFooterView's content view and background colour, as well as the
 * TableViewCell parts that coloured rows depend on: the content colour under the selection
 * highlight, and the separator line with its inset. Each test builds its own header or cell, sizes
 * it, and checks geometry or palette colours.
 */
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TableViewHeaderFooterView.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {

// Places one child at the content view's centre, as a section header would.
class CentredHeader : public TableViewHeaderFooterView
{
public:
    CentredHeader()
        : TableViewHeaderFooterView(QStringLiteral("centred"))
    {
        child = new QWidget(contentView());
    }
    QWidget *child = nullptr;
    // Counts calls to layoutSubviews, so a test can check that a resize lays out the view again.
    int layouts = 0;

protected:
    void layoutSubviews() override
    {
        ++layouts;
        // The 10×10 child is centred: in a 300×40 content view it sits at (145, 15).
        child->setGeometry(contentView()->width() / 2 - 5, contentView()->height() / 2 - 5, 10, 10);
    }
};

QColor shownColour(QWidget *widget)
{
    // A palette colour counts as shown only when the widget fills its background; otherwise this
    // returns an invalid colour.
    return widget->autoFillBackground() ? widget->palette().color(QPalette::Window) : QColor();
}

} // namespace

// Section headers and the cell parts that rows with their own colours need.
class tst_TableViewHeaderFooterView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void contentViewCoversTheHeader();
    void contentBackground();
    void cellContentBackgroundUnderTheHighlight();
    void cellSeparatorInset();
};

void tst_TableViewHeaderFooterView::contentViewCoversTheHeader()
{
    CentredHeader header;
    QCOMPARE(header.reuseIdentifier(), QStringLiteral("centred"));
    header.resize(300, 40);
    header.show();
    QCOMPARE(header.contentView()->geometry(), QRect(0, 0, 300, 40));
    QCOMPARE(header.child->geometry(), QRect(145, 15, 10, 10));
    const int layouts = header.layouts;
    // After the resize the centre moves, so the child sits at (200/2 − 5, 60/2 − 5) = (95, 25).
    header.resize(200, 60);
    QCOMPARE(header.contentView()->geometry(), QRect(0, 0, 200, 60));
    QCOMPARE(header.child->geometry(), QRect(95, 25, 10, 10));
    QVERIFY(header.layouts > layouts);
}

void tst_TableViewHeaderFooterView::contentBackground()
{
    TableViewHeaderFooterView header;
    // No colour of its own at first: the table shows through.
    QVERIFY(!header.contentBackgroundColor().isValid());
    header.setContentBackgroundColor(Qt::white);
    QCOMPARE(header.contentBackgroundColor(), QColor(Qt::white));
    QCOMPARE(shownColour(header.contentView()), QColor(Qt::white));
    // Setting an invalid colour removes the header's own colour again.
    header.setContentBackgroundColor(QColor());
    QVERIFY(!header.contentBackgroundColor().isValid());
}

void tst_TableViewHeaderFooterView::cellContentBackgroundUnderTheHighlight()
{
    TableViewCell cell;
    cell.resize(320, 44);
    cell.setBackgroundColor(QColor(0xef, 0xef, 0xef));
    // Until the content has its own colour, the content view shows the cell's background colour.
    QCOMPARE(cell.contentView()->palette().color(QPalette::Window), QColor(0xef, 0xef, 0xef));
    cell.setContentBackgroundColor(QColor(0xf8, 0xf8, 0xf8));
    QCOMPARE(cell.contentView()->palette().color(QPalette::Window), QColor(0xf8, 0xf8, 0xf8));
    // Setting the content colour leaves the cell's background colour as it was.
    QCOMPARE(cell.backgroundColor(), QColor(0xef, 0xef, 0xef));
    // A selected row is highlighted over its own colour, and gets it back afterwards.
    cell.setSelected(true);
    QCOMPARE(cell.contentView()->palette().color(QPalette::Window), QColor(0xd9, 0xd9, 0xd9));
    cell.setSelected(false);
    QCOMPARE(cell.contentView()->palette().color(QPalette::Window), QColor(0xf8, 0xf8, 0xf8));
}

void tst_TableViewHeaderFooterView::cellSeparatorInset()
{
    TableViewCell cell;
    cell.resize(320, 44);
    cell.show();
    QWidget *separator = nullptr;
    // The separator is found as the only direct child that is 1 point high.
    for (QWidget *child : cell.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (child->geometry().height() == 1)
            separator = child;
    }
    QVERIFY(separator);
    QCOMPARE(cell.separatorInset(), TableViewCell::kSeparatorInset);
    // The line runs along the bottom of the 44-point cell at y = 43, starting at the inset and
    // running to the right edge.
    QCOMPARE(separator->geometry(), QRect(TableViewCell::kSeparatorInset, 43, 320 - TableViewCell::kSeparatorInset, 1));
    cell.setSeparatorInset(0);
    QCOMPARE(separator->geometry(), QRect(0, 43, 320, 1));
    // A negative inset is stored as 0.
    cell.setSeparatorInset(-4);
    QCOMPARE(cell.separatorInset(), 0);
}

VELKO_TEST_MAIN(tst_TableViewHeaderFooterView)
#include "tst_tableviewheaderfooterview.moc"
