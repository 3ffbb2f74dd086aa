/*
 * Checks BlurImageView::blurred on inputs whose right result is known without reference pictures.
 * A single colour must come back unchanged. A black-to-white step must soften only near the step.
 * Null images, tiny images and odd radii must pass the colour through. The last test draws the
 * view and expects the blurred picture to reach every corner.
 */
#include "platform/ui/BlurImageView.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_BlurImageView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void uniformImageStaysUniform();
    void edgeIsSoftened();
    void degenerateInput_data();
    void degenerateInput();
    void viewFillsItsBounds();
};

void tst_BlurImageView::uniformImageStaysUniform()
{
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(QColor(0x24, 0x7c, 0xe2));
    const QImage out = BlurImageView::blurred(image, 10);
    // The output keeps the input's size, and corners match the middle.
    QCOMPARE(out.size(), image.size());
    // Edges repeat their pixels: no dark rim at the borders.
    for (QPoint p : {QPoint(0, 0), QPoint(39, 29), QPoint(20, 15)})
        QCOMPARE(out.pixelColor(p).rgb(), image.pixelColor(p).rgb());
}

// The step is at x = 30 in a 60-wide image, blurred with radius 9. Column 28 lies within reach of
// the white half, so it turns grey. Column 31 comes out below full white yet lighter than 28.
// Columns 0 and 59, more than 9 away from the step, stay pure black and pure white.
void tst_BlurImageView::edgeIsSoftened()
{
    QImage image(60, 10, QImage::Format_RGB32);
    image.fill(Qt::black);
    for (int y = 0; y < 10; ++y)
        for (int x = 30; x < 60; ++x)
            image.setPixelColor(x, y, Qt::white);
    const QImage out = BlurImageView::blurred(image, 9);
    const int before = out.pixelColor(28, 5).lightness();
    const int after = out.pixelColor(31, 5).lightness();
    QVERIFY2(before > 0 && before < 255, qPrintable(QString::number(before)));
    QVERIFY(after < 255);
    QVERIFY(after > before);
    QCOMPARE(out.pixelColor(0, 5).lightness(), 0);
    QCOMPARE(out.pixelColor(59, 5).lightness(), 255);
}

void tst_BlurImageView::degenerateInput_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<int>("radius");
    QTest::newRow("null image") << QSize() << 10;
    QTest::newRow("one pixel") << QSize(1, 1) << 10;
    QTest::newRow("radius larger than image") << QSize(3, 2) << 50;
    QTest::newRow("radius zero") << QSize(5, 5) << 0;
    QTest::newRow("negative radius") << QSize(5, 5) << -4;
}

// A null input must give a null output. Any other input, whatever the radius, including 0, -4, or
// 50 on a 3x2 image, must still read red at (0, 0).
void tst_BlurImageView::degenerateInput()
{
    QFETCH(QSize, size);
    QFETCH(int, radius);
    QImage image;
    if (size.isValid()) {
        image = QImage(size, QImage::Format_ARGB32);
        image.fill(Qt::red);
    }
    const QImage out = BlurImageView::blurred(image, radius);
    QCOMPARE(out.isNull(), image.isNull());
    if (!image.isNull())
        QCOMPARE(out.pixelColor(0, 0).rgb(), QColor(Qt::red).rgb());
}

// A 100x100 green image in a 375x200 view, with a fully transparent tint, so the tint cannot
// change any colour. Green at both opposite corners shows that the blurred picture covers the
// whole view.
void tst_BlurImageView::viewFillsItsBounds()
{
    BlurImageView view;
    view.resize(375, 200);
    QImage image(100, 100, QImage::Format_RGB32);
    image.fill(Qt::green);
    view.setImage(image);
    view.setTintColor(QColor(0, 0, 0, 0));
    QVERIFY(!view.blurredImage().isNull());
    const QImage shot = view.grab().toImage();
    QCOMPARE(shot.pixelColor(0, 0).rgb(), QColor(Qt::green).rgb());
    QCOMPARE(shot.pixelColor(374, 199).rgb(), QColor(Qt::green).rgb());
}

VELKO_TEST_MAIN(tst_BlurImageView)
#include "tst_blurimageview.moc"
