#include "platform/text/Images.h"
#include "support/TestMain.h"

#include <QImage>
#include <QtTest>

#include <thread>

// Named images rendered ahead on another thread (as start-up does for the first
// screen) must be the very images the main thread would have rendered.
class tst_Images : public QObject
{
    Q_OBJECT

private slots:
    void preparedImagesLookAsRendered_data();
    void preparedImagesLookAsRendered();
    void preparedUnknownNameStaysNull();
};

void tst_Images::preparedImagesLookAsRendered_data()
{
    QTest::addColumn<QString>("name");
    // A tab icon, a cell's bubble and a picture with gradients and paths.
    QTest::newRow("tab icon") << QStringLiteral("live_chosen");
    QTest::newRow("bubble") << QStringLiteral("live_message_bubble_incoming");
    QTest::newRow("placeholder") << QStringLiteral("live_image_placeholder");
}

void tst_Images::preparedImagesLookAsRendered()
{
    QFETCH(QString, name);
    // The same image at an explicit size is rendered here, on the main thread; the
    // prepared one at its declared size must match it pixel for pixel.
    std::thread([name] { Images::prepare({name}); }).join();
    const QPixmap prepared = Images::named(name);
    QVERIFY(!prepared.isNull());
    const QSize declared = (prepared.deviceIndependentSize()).toSize();
    const QPixmap rendered = Images::named(name, declared);
    QCOMPARE(prepared.size(), rendered.size());
    QCOMPARE(prepared.devicePixelRatio(), rendered.devicePixelRatio());
    QCOMPARE(prepared.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             rendered.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Taken once, then cached as any named image.
    QCOMPARE(Images::named(name).cacheKey(), prepared.cacheKey());
    QCOMPARE(Images::nameOf(prepared), name);
}

void tst_Images::preparedUnknownNameStaysNull()
{
    std::thread([] { Images::prepare({QStringLiteral("no_such_image")}); }).join();
    QVERIFY(Images::named(QStringLiteral("no_such_image")).isNull());
    QVERIFY(Images::named(QStringLiteral("live")).cacheKey() != 0);
}

VELKO_TEST_MAIN(tst_Images)
#include "tst_images.moc"
