/*
 * Tests the crop screen, which fills a window, shows a picture behind a square hole and hands the
 * chosen square to a callback. Each test crops a striped picture whose red channel records the
 * column, so the first pixel of a returned image shows where the crop began. init shows a fresh
 * 375x667 window. cleanup deletes it and flushes deferred deletions, so a view that scheduled its
 * own deletion is gone before the next test. The tests cover the starting square, clamped pan and
 * zoom, a single hand-over on done, cancel, and which keys the screen answers.
 */
#include "platform/ui/ActionSheet.h"
#include "platform/ui/CropView.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QtTest>

namespace {
// Columns coloured by their x, so a cropped part tells where it came from.
QImage stripes(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int x = 0; x < width; ++x)
        for (int y = 0; y < height; ++y)
            image.setPixel(x, y, qRgb(x % 256, (x / 256) * 40, 90));
    return image;
}
} // namespace

class tst_CropView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void startsWithTheCentredSquare_data();
    void startsWithTheCentredSquare();
    void panAndZoomStayInsideThePicture();
    void doneHandsOverTheSquareOnce();
    void cancelGivesUp();
    void keysAnswer_data();
    void keysAnswer();

private:
    QWidget *m_window = nullptr;
};

void tst_CropView::init()
{
    m_window = new QWidget;
    m_window->resize(375, 667);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_CropView::cleanup()
{
    delete m_window;
    m_window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

void tst_CropView::startsWithTheCentredSquare_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QRect>("crop");
    // The square's side is the shorter edge: 1600x1200 gives 1200, centred at x = (1600 - 1200) /
    // 2 = 200, and 300x500 gives 300 at y = 100.
    QTest::newRow("landscape") << QSize(1600, 1200) << QRect(200, 0, 1200, 1200);
    QTest::newRow("portrait") << QSize(300, 500) << QRect(0, 100, 300, 300);
    QTest::newRow("square") << QSize(64, 64) << QRect(0, 0, 64, 64);
}

void tst_CropView::startsWithTheCentredSquare()
{
    QFETCH(QSize, size);
    QFETCH(QRect, crop);
    auto *view = new CropView(stripes(size.width(), size.height()));
    view->show(m_window);
    QCOMPARE(view->geometry(), m_window->rect());
    QCOMPARE(view->cropRect(), crop);
    // The static list holds exactly this view while it shows.
    QCOMPARE(CropView::visibleCropViews(), QList<CropView *>{view});
    // Only the landscape row saves a screenshot, so the rows do not overwrite each other's file.
    if (QByteArray(QTest::currentDataTag()) == "landscape")
        Screenshot::save(m_window, QStringLiteral("cropview_circular"));
    // Closing here leaves no visible crop view for the next row's check on the list.
    view->cancel();
}

void tst_CropView::panAndZoomStayInsideThePicture()
{
    auto *view = new CropView(stripes(1600, 1200));
    view->show(m_window);
    // The hole's on-screen width covers 1200 picture pixels, so this ratio turns a distance in
    // pixels into a pan distance; a pan of 100 pixels moves the crop from x 200 to x 100.
    const double pointsPerPixel = view->holeRect().width() / 1200.0;
    // Dragging the picture right shows more of its left side, up to its edge.
    view->pan(QPointF(100 * pointsPerPixel, 0));
    QCOMPARE(view->cropRect(), QRect(100, 0, 1200, 1200));
    // An oversized pan stops at the picture's top-left corner rather than leaving it.
    view->pan(QPointF(1000, 1000));
    QCOMPARE(view->cropRect(), QRect(0, 0, 1200, 1200));
    view->setZoom(2);
    // Zoom 2 halves the side: 1200 / 2 = 600.
    QCOMPARE(view->cropRect().size(), QSize(600, 600));
    QVERIFY(QRect(0, 0, 1600, 1200).contains(view->cropRect()));
    view->setZoom(0.2);
    // Zoom below 1 is raised to 1, so the square never outgrows the picture's short side.
    QCOMPARE(view->zoom(), 1.0);
    view->cancel();
}

void tst_CropView::doneHandsOverTheSquareOnce()
{
    // A 600x300 picture gives a 300 square at x 150, hence red 150 at its first pixel below.
    auto *view = new CropView(stripes(600, 300));
    QList<QImage> results;
    view->setDidCropToImage([&results](const QImage &image) { results << image; });
    view->show(m_window);
    QPointer<CropView> guard(view);
    view->crop();
    // The second call must not deliver another image.
    view->crop();
    QCOMPARE(results.size(), 1);
    QCOMPARE(results.first().size(), QSize(300, 300));
    QCOMPARE(QColor(results.first().pixel(0, 0)).red(), 150);
    QVERIFY(CropView::visibleCropViews().isEmpty());
    // The view deletes itself later, so the guard clears only after deferred deletions run.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(!guard);
}

void tst_CropView::cancelGivesUp()
{
    auto *view = new CropView(stripes(100, 100));
    int cancelled = 0;
    int cropped = 0;
    view->setDidFinishCancelled([&cancelled] { ++cancelled; });
    view->setDidCropToImage([&cropped](const QImage &) { ++cropped; });
    view->show(m_window);
    view->cancel();
    // After a cancel, crop neither reports nor delivers anything.
    view->crop();
    QCOMPARE(cancelled, 1);
    QCOMPARE(cropped, 0);
}

void tst_CropView::keysAnswer_data()
{
    QTest::addColumn<QList<int>>("keys");
    QTest::addColumn<QString>("outcome"); // "cancelled", "cropped" or "open"
    QTest::addColumn<bool>("fromASheet"); // shown from the answer of a sheet, as the avatar's
    QTest::newRow("Escape is 取消") << QList<int>{Qt::Key_Escape} << "cancelled" << false;
    QTest::newRow("Return is 完成") << QList<int>{Qt::Key_Return} << "cropped" << false;
    QTest::newRow("Enter is 完成") << QList<int>{Qt::Key_Enter} << "cropped" << false;
    // Tab must not carry focus out to the fields below; the Escape that follows still cancels.
    QTest::newRow("Tab stays on the screen") << QList<int>{Qt::Key_Tab, Qt::Key_Escape} << "cancelled" << false;
    // Any other key leaves the screen open and is not typed into a field.
    QTest::newRow("another key") << QList<int>{Qt::Key_A} << "open" << false;
    QTest::newRow("Escape, shown from a sheet") << QList<int>{Qt::Key_Escape} << "cancelled" << true;
    QTest::newRow("Return, shown from a sheet") << QList<int>{Qt::Key_Return} << "cropped" << true;
}

// Keys typed while the crop screen shows, as from the keyboard: the window hands them
// to its focus. The fields under the screen get none of them, and the one that had
// the focus has it again once the screen went.
void tst_CropView::keysAnswer()
{
    QFETCH(QList<int>, keys);
    QFETCH(QString, outcome);
    QFETCH(bool, fromASheet);
    // The second field of a form has the focus.
    auto *first = new QLineEdit(m_window);
    first->show();
    auto *field = new QLineEdit(m_window);
    field->move(0, 40);
    field->show();
    // The window is made active first, so that setFocus gives the field real focus that hasFocus
    // reports.
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    field->setFocus();
    QVERIFY(field->hasFocus());

    auto *view = new CropView(stripes(600, 300));
    int cancelled = 0;
    QList<QImage> cropped;
    view->setDidFinishCancelled([&cancelled] { ++cancelled; });
    view->setDidCropToImage([&cropped](const QImage &image) { cropped << image; });
    if (fromASheet) {
        // The sheet has one option, and its callback shows the crop view when button 0 is chosen.
        auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(), {QStringLiteral("从相册中选取")},
                                      [this, view](int index) {
                                          if (index == 0)
                                              view->show(m_window);
                                      });
        sheet->showInView(m_window);
        // Tab puts the sheet's focus on that option, and Return picks it.
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
        QCOMPARE(sheet->focusedButtonIndex(), 0);
        QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
        QVERIFY(view->isVisible());
    } else {
        view->show(m_window);
    }
    QPointer<CropView> guard(view);
    // Keys go to the window handle, so they travel through the focus chain as typed keys would.
    for (int key : std::as_const(keys))
        QTest::keyClick(m_window->windowHandle(), Qt::Key(key));

    QVERIFY(field->text().isEmpty());
    QVERIFY(first->text().isEmpty());
    if (outcome == QLatin1String("open")) {
        QCOMPARE(cancelled, 0);
        QVERIFY(cropped.isEmpty());
        QCOMPARE(CropView::visibleCropViews(), QList<CropView *>{view});
        QVERIFY(view->isVisible());
        view->cancel();
        return;
    }
    QCOMPARE(cancelled, outcome == QLatin1String("cancelled") ? 1 : 0);
    QCOMPARE(cropped.size(), outcome == QLatin1String("cropped") ? 1 : 0);
    if (!cropped.isEmpty()) {
        // The centred square, as 完成 hands it over.
        QCOMPARE(cropped.first().size(), QSize(300, 300));
        QCOMPARE(QColor(cropped.first().pixel(0, 0)).red(), 150);
    }
    QVERIFY(CropView::visibleCropViews().isEmpty());
    // Once closed, the view may already be deleted or only hidden.
    QVERIFY(!guard || !guard->isVisible());
    // Focus is back on the field that had it before the screen showed.
    QVERIFY(field->hasFocus());
}

VELKO_TEST_MAIN(tst_CropView)
#include "tst_cropview.moc"
