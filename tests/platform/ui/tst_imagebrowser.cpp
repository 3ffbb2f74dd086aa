#include "platform/ui/ImageBrowser.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/PointerShield.h"
#include "support/Screenshot.h"
#include "support/SplitDoubleClick.h"
#include "support/StandInServer.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QBuffer>
#include <QPainter>
#include <QtTest>

namespace {

const QString kRole = QStringLiteral("image");

QImage picture(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawEllipse(QRect(QPoint(), size).adjusted(20, 20, -20, -20));
    return image;
}

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

class Delegate : public ImageBrowserDelegate
{
public:
    QPixmap placeholderImageForIndex(ImageBrowser *, int index) override { return placeholders.value(index); }
    QUrl highQualityImageURLForIndex(ImageBrowser *, int index) override { return urls.value(index); }
    QWidget *sourceViewForIndex(ImageBrowser *, int index) override { return sources.value(index); }
    QList<QPixmap> placeholders;
    QList<QUrl> urls;
    QList<QWidget *> sources;
};

// A press, a few moves and a release with timestamps of our choosing (a slow drag).
void drag(QWidget *target, const QPointF &from, const QPointF &to)
{
    static quint64 clock = 500000;
    auto send = [&](QEvent::Type type, const QPointF &windowPos, Qt::MouseButton button, Qt::MouseButtons buttons) {
        const QPointF global = target->window()->mapToGlobal(windowPos);
        QMouseEvent event(type, target->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
        event.setTimestamp(clock);
        QApplication::sendEvent(target, &event);
    };
    send(QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    for (int i = 1; i <= 5; ++i) {
        clock += 40;
        send(QEvent::MouseMove, from + (to - from) * (i / 5.0), Qt::NoButton, Qt::LeftButton);
    }
    clock += 300;
    send(QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A picture that opens the browser when tapped, as a message's pictures do: a release
// over the picture its press came down on.
class PictureTap : public QObject
{
public:
    PictureTap(QWidget *picture, std::function<void()> open)
        : QObject(picture)
        , m_open(std::move(open))
    {
        picture->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick)
            return true;
        if (event->type() == QEvent::MouseButtonRelease) {
            m_open();
            return true;
        }
        return false;
    }

private:
    std::function<void()> m_open;
};

} // namespace

class tst_ImageBrowser : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void opensAtStartIndexWithPlaceholderThenFullImage();
    void pagesBetweenImages();
    void zoomsWithWheelAndDoubleTap();
    void doubleClickThatOpensItLeavesItFitted_data();
    void doubleClickThatOpensItLeavesItFitted();
    void failedLoadKeepsPlaceholder();
    void closesOnTap();
    void nothingToBrowse();

private:
    ImageBrowser *open(int start);
    QUrl url(const QByteArray &path) const { return QUrl(m_server->baseAddress(kRole) + QString::fromLatin1(path)); }

    TestHome m_home;
    StandInServer *m_server = nullptr;
    QWidget *m_window = nullptr;
    QWidget *m_container = nullptr;
    Delegate m_delegate;
};

void tst_ImageBrowser::initTestCase()
{
    ImageBrowser::setAnimationsEnabled(false);
    PagingScrollView::setAnimationsEnabled(false);
}

void tst_ImageBrowser::init()
{
    m_home.reset();
    m_server = new StandInServer({kRole}, this);
    QVERIFY(m_server->isListening());
    const QList<QColor> colors{QColor(0x2e, 0x7d, 0xd7), QColor(0xd9, 0x4a, 0x3a), QColor(0x3a, 0xa6, 0x5b)};
    for (int i = 0; i < colors.size(); ++i) {
        ScriptedReply reply = ScriptedReply::text(png(picture(colors.at(i), QSize(600, 400))), "image/png");
        // Slow enough that the placeholder is seen first.
        reply.delayMs = 300;
        m_server->setReply(kRole, "/full/" + QByteArray::number(i) + ".png", reply);
    }

    m_window = new QWidget;
    m_window->resize(375, 667);
    m_container = new QWidget(m_window);
    m_container->setGeometry(20, 100, 335, 200);
    m_delegate = Delegate();
    for (int i = 0; i < colors.size(); ++i) {
        const QPixmap small = QPixmap::fromImage(picture(colors.at(i).lighter(160), QSize(60, 40)));
        auto *source = new ImageView(small, m_container);
        source->setGeometry(10 + i * 100, 10, 90, 60);
        m_delegate.placeholders << small;
        m_delegate.urls << url("/full/" + QByteArray::number(i) + ".png");
        m_delegate.sources << source;
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_ImageBrowser::cleanup()
{
    ImageBrowser::setAnimationsEnabled(false);
    delete m_window;
    m_window = nullptr;
    delete m_server;
    m_server = nullptr;
}

ImageBrowser *tst_ImageBrowser::open(int start)
{
    auto *browser = new ImageBrowser;
    browser->setSourceImagesContainerView(m_container);
    browser->setImageCount(int(m_delegate.urls.size()));
    browser->setCurrentImageIndex(start);
    browser->setDelegate(&m_delegate);
    browser->show();
    return browser;
}

void tst_ImageBrowser::opensAtStartIndexWithPlaceholderThenFullImage()
{
    ImageBrowser *browser = open(1);
    QCOMPARE(browser->parentWidget(), m_window);
    QCOMPARE(browser->geometry(), m_window->rect());
    QVERIFY(browser->isVisible());
    QCOMPARE(browser->currentImageIndex(), 1);
    QCOMPARE(browser->pagingScrollView()->contentOffset(), QPointF(375, 0));

    ImageView *view = browser->imageViewAtIndex(1);
    QVERIFY(view);
    QCOMPARE(view->image().cacheKey(), m_delegate.placeholders.at(1).cacheKey());
    QVERIFY(view->isActivityIndicatorVisible());
    QTRY_COMPARE(view->image().size(), QSize(600, 400));
    QVERIFY(!view->isActivityIndicatorVisible());
    // The full image fits the screen's width, centred.
    QCOMPARE(view->size(), QSize(375, 250));
    QVERIFY(qAbs(view->geometry().center().y() - 667 / 2) <= 1);
    QCOMPARE(view->x(), 0);

    // Only the page on screen is fetched.
    QCOMPARE(m_server->requests(kRole).size(), 1);
    QCOMPARE(m_server->lastRequest(kRole).path, QByteArray("/full/1.png"));
    QCOMPARE(browser->imageViewAtIndex(0)->image().cacheKey(), m_delegate.placeholders.at(0).cacheKey());
    Screenshot::save(m_window, QStringLiteral("imagebrowser_full_image"));
    delete browser;
}

void tst_ImageBrowser::pagesBetweenImages()
{
    ImageBrowser *browser = open(0);
    QSignalSpy changes(browser, &ImageBrowser::currentImageIndexChanged);

    // A drag to the left turns to the next page, which then loads.
    drag(browser->imageViewAtIndex(0)->parentWidget(), QPointF(300, 330), QPointF(60, 330));
    QCOMPARE(browser->currentImageIndex(), 1);
    QCOMPARE(changes.size(), 1);
    QCOMPARE(browser->pagingScrollView()->contentOffset(), QPointF(375, 0));
    QTRY_COMPARE(browser->imageViewAtIndex(1)->image().size(), QSize(600, 400));

    // Arrow keys page too, and stop at the ends.
    QTest::keyClick(browser, Qt::Key_Right);
    QCOMPARE(browser->currentImageIndex(), 2);
    QTest::keyClick(browser, Qt::Key_Right);
    QCOMPARE(browser->currentImageIndex(), 2);
    QTest::keyClick(browser, Qt::Key_Left);
    QCOMPARE(browser->currentImageIndex(), 1);
    QCOMPARE(changes.size(), 3);
    QTRY_COMPARE(m_server->requests(kRole).size(), 3);
    // A drag is not a tap: the browser stays.
    QVERIFY(!browser->isDismissing());
    delete browser;
}

void tst_ImageBrowser::zoomsWithWheelAndDoubleTap()
{
    ImageBrowser *browser = open(0);
    ImageView *view = browser->imageViewAtIndex(0);
    QTRY_COMPARE(view->image().size(), QSize(600, 400));
    QWidget *page = view->parentWidget();

    QWheelEvent wheel(QPointF(187, 333), page->mapToGlobal(QPointF(187, 333)), QPoint(), QPoint(0, 240),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(page, &wheel);
    QVERIFY(browser->zoomScale() > 1.2);
    QVERIFY(browser->zoomScale() <= ImageBrowser::kMaximumZoomScale);
    QVERIFY(view->width() > 375);
    // While zoomed a drag pans the picture instead of turning the page.
    QVERIFY(!browser->pagingScrollView()->isScrollEnabled());
    const QRect before = view->geometry();
    drag(page, QPointF(200, 330), QPointF(120, 330));
    QCOMPARE(browser->currentImageIndex(), 0);
    QVERIFY(view->geometry().left() < before.left());
    QVERIFY(view->geometry().right() >= 374); // never pulled off its edge

    // A double tap goes back to the fitted size, another zooms in on the tapped point.
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(187, 333));
    QCOMPARE(browser->zoomScale(), 1.0);
    QVERIFY(browser->pagingScrollView()->isScrollEnabled());
    QTest::mouseDClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(100, 300));
    QCOMPARE(browser->zoomScale(), ImageBrowser::kDoubleTapZoomScale);

    // Double taps never close the browser.
    QTest::qWait(QApplication::doubleClickInterval() + 100);
    QVERIFY(!browser->isDismissing());

    // Turning the page leaves the old one at its fitted size.
    browser->setCurrentImageIndex(1);
    QCOMPARE(browser->zoomScale(), 1.0);
    browser->setCurrentImageIndex(0);
    QCOMPARE(browser->zoomScale(), 1.0);
    delete browser;
}

void tst_ImageBrowser::doubleClickThatOpensItLeavesItFitted_data()
{
    QTest::addColumn<int>("apart"); // milliseconds between the two presses
    QTest::newRow("80 ms") << 80;
    QTest::newRow("350 ms") << 350;
}

// A double click on a picture: the first click opens the browser over it, and the second,
// landing on the picture the browser now shows, is not a double tap: the picture stays
// fitted to the screen, and the browser stays up.
void tst_ImageBrowser::doubleClickThatOpensItLeavesItFitted()
{
    QFETCH(int, apart);
    // However slow the machine, the second click comes within the interval.
    PointerShield::setHoldMilliseconds(60 * 60 * 1000);
    QPointer<ImageBrowser> browser;
    // A picture in the middle of the window: the browser shows it under the pointer.
    m_container->setGeometry(m_window->rect());
    QWidget *picture = m_delegate.sources.at(1);
    picture->setGeometry(QRect(QPoint(0, 0), picture->size()).translated(m_window->rect().center() - QPoint(45, 30)));
    new PictureTap(picture, [&] { browser = open(1); });
    QWindow *display = m_window->windowHandle();
    const QPoint point = picture->mapTo(m_window, picture->rect().center());

    SplitDoubleClick::firstClick(display, point);
    QVERIFY(browser);
    ImageView *view = browser->imageViewAtIndex(1);
    QTRY_COMPARE(view->image().size(), QSize(600, 400));
    // The picture shown lies under the pointer.
    QVERIFY(view->geometry().contains(view->parentWidget()->mapFrom(m_window, point)));
    const QImage fitted = browser->grab().toImage();

    SplitDoubleClick::secondClick(display, point, apart);
    QVERIFY(browser);
    QVERIFY(!browser->isDismissing());
    QCOMPARE(browser->zoomScale(), 1.0);
    QCOMPARE(browser->grab().toImage(), fitted);

    // The user's own double tap, later, zooms as ever.
    QTest::mouseDClick(display, Qt::LeftButton, {}, point);
    QCOMPARE(browser->zoomScale(), ImageBrowser::kDoubleTapZoomScale);
    PointerShield::setHoldMilliseconds(-1);
    delete browser;
}

void tst_ImageBrowser::failedLoadKeepsPlaceholder()
{
    m_delegate.urls[2] = url("/missing.png");
    ImageBrowser *browser = open(2);
    ImageView *view = browser->imageViewAtIndex(2);
    QTRY_VERIFY(!view->isLoading());
    QCOMPARE(view->image().cacheKey(), m_delegate.placeholders.at(2).cacheKey());
    delete browser;
}

void tst_ImageBrowser::closesOnTap()
{
    ImageBrowser::setAnimationsEnabled(true);
    QPointer<ImageBrowser> browser = open(1);
    QSignalSpy dismissed(browser.data(), &ImageBrowser::dismissed);
    QTRY_VERIFY(browser->imageViewAtIndex(1)->image().size() == QSize(600, 400));
    QWidget *page = browser->imageViewAtIndex(1)->parentWidget();
    QTest::mouseClick(page, Qt::LeftButton, Qt::NoModifier, QPoint(187, 333));
    // It shrinks back into the small image it came from, then goes away.
    QTRY_VERIFY(browser.isNull());
    QCOMPARE(dismissed.size(), 1);
    QVERIFY(m_window->isVisible());
}

void tst_ImageBrowser::nothingToBrowse()
{
    QPointer<ImageBrowser> browser = new ImageBrowser;
    browser->setSourceImagesContainerView(m_container);
    browser->setDelegate(&m_delegate);
    browser->show();
    QVERIFY(!browser->isVisible());
    QTRY_VERIFY(browser.isNull());
}

VELKO_TEST_MAIN(tst_ImageBrowser)
#include "tst_imagebrowser.moc"
