/*
 * Checks that qn::imageCompressForWidth rescales an image to a target width in points and keeps
 * its aspect ratio. Each data row builds a solid image of a given pixel size and device pixel
 * ratio, then checks the result's pixel size and that its ratio is 1. Separate tests check that a
 * solid colour survives the scaling and that a null image or a zero width gives a null result.
 */
#include "core/foundation/ImageHelpers.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_ImageHelpers : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void compressForWidth_data();
    void compressForWidth();
    void keepsContent();
    void nullCases();
};

void tst_ImageHelpers::compressForWidth_data() {
    QTest::addColumn<QSize>("pixels");
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<qreal>("targetWidth");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("halve") << QSize(200, 100) << qreal(1) << qreal(100) << QSize(100, 50);
    QTest::newRow("enlarge") << QSize(100, 40) << qreal(1) << qreal(250) << QSize(250, 100);
    // The height scales by 100/300, so 100 becomes 33.33, which the result rounds to 33.
    QTest::newRow("height rounded") << QSize(300, 100) << qreal(1) << qreal(100) << QSize(100, 33);
    // At ratio 2 the 400-pixel source is 200 points wide, yet the expected result is 100x50 pixels
    // at ratio 1.
    QTest::newRow("measured in points") << QSize(400, 200) << qreal(2) << qreal(100) << QSize(100, 50);
    // 768 * 640 / 1024 = 480, so the height follows the width exactly.
    QTest::newRow("avatar") << QSize(1024, 768) << qreal(1) << qreal(640) << QSize(640, 480);
}

void tst_ImageHelpers::compressForWidth() {
    QFETCH(QSize, pixels);
    QFETCH(qreal, ratio);
    QFETCH(qreal, targetWidth);
    QFETCH(QSize, expected);
    QImage image(pixels, QImage::Format_RGB32);
    image.fill(Qt::blue);
    image.setDevicePixelRatio(ratio);
    const QImage result = qn::imageCompressForWidth(image, targetWidth);
    QCOMPARE(result.size(), expected);
    // The source ratio is not carried over, so even the ratio-2 row must come back at 1.
    QCOMPARE(result.devicePixelRatio(), qreal(1));
}

void tst_ImageHelpers::keepsContent() {
    QImage image(40, 20, QImage::Format_RGB32);
    image.fill(QColor(0xed, 0x32, 0x32));
    const QImage result = qn::imageCompressForWidth(image, 20);
    QCOMPARE(result.size(), QSize(20, 10));
    // The centre and both opposite corners are sampled, so the fill colour must hold across the
    // whole scaled image and not just its middle.
    QCOMPARE(QColor(result.pixel(10, 5)), QColor(0xed, 0x32, 0x32));
    QCOMPARE(QColor(result.pixel(0, 0)), QColor(0xed, 0x32, 0x32));
    QCOMPARE(QColor(result.pixel(19, 9)), QColor(0xed, 0x32, 0x32));
}

void tst_ImageHelpers::nullCases() {
    QVERIFY(qn::imageCompressForWidth(QImage(), 100).isNull());
    QImage image(10, 10, QImage::Format_RGB32);
    QVERIFY(qn::imageCompressForWidth(image, 0).isNull());
}

VELKO_TEST_MAIN(tst_ImageHelpers)
#include "tst_imagehelpers.moc"
