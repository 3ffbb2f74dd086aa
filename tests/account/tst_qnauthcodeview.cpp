/*
 * Tests a widget that shows a four-character code picked from a 62-character pool, drawn with
 * random placement, font size, background and lines. Each view gets its random numbers from an
 * injected RandomSource, either a seeded generator or a scripted list, so every picture can be
 * reproduced. The tests call drawRect directly to check code choice, even spread, glyph and line
 * positions for a given size, small frames and redraws. They then show real widgets to check taps,
 * the framed look in an application window, and that partial paints agree with one whole paint.
 */
#include "account/QNAuthcodeView.h"
#include "platform/text/Fonts.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QRandomGenerator>
#include <QtTest>
#include <cmath>

namespace {
// The generator sits behind a shared_ptr, so copies of the returned function share and advance one
// sequence instead of each restarting it.
QNAuthcodeView::RandomSource seeded(quint32 seed)
{
    auto generator = std::make_shared<QRandomGenerator>(seed);
    return [generator] { return generator->generate(); };
}

// Hands out the given numbers in turn, then starts again.
QNAuthcodeView::RandomSource scripted(QList<quint32> numbers)
{
    // The position counter is shared by copies of the function, and the index is taken modulo the
    // list size, so the list must not be empty.
    auto next = std::make_shared<qsizetype>(0);
    return [numbers, next] { return numbers.at((*next)++ % numbers.size()); };
}

QString pool()
{
    return QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
}

// Gives the width of "A" and the line height at the view's reference size. The tests subtract
// these from a cell's width and the frame's height to get the horizontal and vertical play.
QSizeF reference()
{
    const QFontMetricsF metrics(Fonts::systemFontOfSize(QNAuthcodeView::kReferenceFontSize));
    return QSizeF(metrics.horizontalAdvance(QStringLiteral("A")), metrics.height());
}

// A parent that counts the presses that reach it.
class PressCounter : public QWidget
{
public:
    // A press handled by the view never reaches here, so this stays 0 for taps on the view.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        // Passes the event on so the default press handling still runs after counting.
        QWidget::mousePressEvent(event);
    }
};
} // namespace

class tst_QNAuthcodeView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void characterPoolAndCodes();
    void everyCharacterOccursEvenly();
    void seededPlacement_data();
    void seededPlacement();
    void scriptedNumbersGiveExactPlaces();
    void smallFramesDrawWithoutPlay_data();
    void smallFramesDrawWithoutPlay();
    void redrawKeepsTheCodeAndChangesThePicture();
    void tapMakesANewCodeAndStaysWithThePicture();
    void pictureInTheRecoveryScreenSize();
    void partialPaintsShowOnePicture();
};

void tst_QNAuthcodeView::characterPoolAndCodes()
{
    QNAuthcodeView view(seeded(7));
    QCOMPARE(view.dataArray().join(QString()), pool());
    QCOMPARE(view.dataArray().size(), 62);
    QCOMPARE(view.authCodeStr().size(), 4);
    for (const QChar c : view.authCodeStr())
        QVERIFY(pool().contains(c));

    // The same seed makes the same code; the global generator is not consulted.
    QNAuthcodeView again(seeded(7));
    QCOMPARE(again.authCodeStr(), view.authCodeStr());

    // index = random % 62: 0 → "0", 61 → "z", 62 → "0" again, 36 → "a".
    QNAuthcodeView exact(scripted({0, 0, 0, /* code */ 0, 61, 62, 36}));
    // The first three scripted numbers are taken for the background colour at construction, so the
    // code starts at the fourth number.
    QCOMPARE(exact.authCodeStr(), QStringLiteral("0z0a"));
}

void tst_QNAuthcodeView::everyCharacterOccursEvenly()
{
    QNAuthcodeView view(seeded(2016));
    QHash<QChar, int> counts;
    const int codes = 15500; // 62 000 characters, about 1000 of each
    for (int i = 0; i < codes; ++i) {
        // Each call replaces the code, so every loop pass counts a fresh four characters.
        view.getAuthcode();
        for (const QChar c : view.authCodeStr())
            ++counts[c];
    }
    // All 62 pool characters must have turned up at least once.
    QCOMPARE(counts.size(), 62);
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        QVERIFY2(pool().contains(it.key()), qPrintable(QString(it.key())));
        // Far outside what chance gives a uniform choice (σ ≈ 31).
        QVERIFY2(it.value() > 850 && it.value() < 1150, qPrintable(QStringLiteral("%1: %2").arg(it.key()).arg(it.value())));
    }
}

void tst_QNAuthcodeView::seededPlacement_data()
{
    QTest::addColumn<QSizeF>("size");
    QTest::addColumn<quint32>("seed");
    QTest::newRow("recovery screen, 96 x 34") << QSizeF(96, 34) << 1u;
    QTest::newRow("wide, 200 x 60") << QSizeF(200, 60) << 2u;
    // A fractional width checks that the cell is width / 4 unrounded, while the play is truncated.
    QTest::newRow("fractional, 97.5 x 40.5") << QSizeF(97.5, 40.5) << 3u;
}

void tst_QNAuthcodeView::seededPlacement()
{
    QFETCH(QSizeF, size);
    QFETCH(quint32, seed);
    QNAuthcodeView view(seeded(seed));
    const double cell = size.width() / 4;
    // For example, with cell 24 and "A" 10.4 wide, dx = trunc(13.6) = 13, so offsets run 0 to 12.
    const double dx = std::trunc(cell - reference().width());
    const double dy = std::trunc(size.height() - reference().height());
    // These sizes leave room in both directions; frames without play are tested in
    // smallFramesDrawWithoutPlay.
    QVERIFY(dx > 0 && dy > 0);
    QSet<int> fontSizes;
    // Two hundred passes are enough for all five sizes, 15 to 19, to occur, which the check on
    // fontSizes needs.
    for (int pass = 0; pass < 200; ++pass) {
        const QNAuthcodeView::Drawing drawing = view.drawRect(size);
        QCOMPARE(drawing.glyphs.size(), 4);
        for (int i = 0; i < 4; ++i) {
            const QNAuthcodeView::Glyph &g = drawing.glyphs.at(i);
            QCOMPARE(g.character, view.authCodeStr().mid(i, 1));
            // Less than dx into its own quarter, less than dy below the top.
            const double into = g.topLeft.x() - i * cell;
            QVERIFY2(into >= 0 && into < dx, qPrintable(QString::number(into)));
            QVERIFY(g.topLeft.y() >= 0 && g.topLeft.y() < dy);
            // The offset is a whole number because it comes from an integer random value modulo
            // the integer dx.
            QCOMPARE(into, std::trunc(into));
            QVERIFY(g.fontSize >= 15 && g.fontSize <= 19);
            fontSizes.insert(g.fontSize);
        }
        QCOMPARE(drawing.lines.size(), 4);
        for (const QNAuthcodeView::Line &line : drawing.lines) {
            for (const QPointF &p : {line.from, line.to}) {
                // Endpoints stay below the truncated size; for 97.5 wide, x must be under 97.
                QVERIFY(p.x() >= 0 && p.x() < std::trunc(size.width()));
                QVERIFY(p.y() >= 0 && p.y() < std::trunc(size.height()));
            }
            QCOMPARE(line.color.alpha(), 255);
        }
        // The pass draws the same background colour the view reports afterwards.
        QCOMPARE(drawing.background, view.backgroundColor());
    }
    QCOMPARE(fontSizes.size(), 5);
}

void tst_QNAuthcodeView::scriptedNumbersGiveExactPlaces()
{
    // At creation: a background colour (3) and a code (4).
    QList<quint32> numbers = {0, 0, 0, 10, 11, 12, 13};
    // The pass: the background, then per character x, y and the size, then 4 lines of
    // a colour (3) and two points (4).
    numbers += {0x1ff, 0x180, 0x7f};
    // big is above 2^31, so the expected places hold only if the unsigned value is reduced without
    // becoming negative.
    const quint32 big = 4000000000u;
    // Glyph 0 takes big three times: size 15 + 4000000000 % 5 = 15. Glyph 1 takes zeros: x = 24,
    // the start of its cell, y = 0, size 15. Glyph 2 gets size 15 + 7 % 5 = 17, and glyph 3 gets
    // 15 + 4 = 19.
    numbers += {big, big, big, 0, 0, 0, 5, 6, 7, 1, 2, 4};
    // Each line takes a colour (255, 0, 128) and then two points: big, big + 1, 3, 40.
    for (int i = 0; i < 4; ++i)
        numbers += {255, 0, 128, big, big + 1, 3, 40};
    QNAuthcodeView view(scripted(numbers));
    QCOMPARE(view.authCodeStr(), QStringLiteral("ABCD"));

    const QSizeF size(96, 34);
    // 64-bit values keep big % dx free of a signed 32-bit overflow.
    const qint64 dx = qint64(std::trunc(24 - reference().width()));
    const qint64 dy = qint64(std::trunc(34 - reference().height()));
    const QNAuthcodeView::Drawing drawing = view.drawRect(size);
    // Each channel is (random & 255) / 256.
    QVERIFY(qAbs(drawing.background.redF() - 255 / 256.0) < 1e-4);
    QVERIFY(qAbs(drawing.background.greenF() - 128 / 256.0) < 1e-4);
    QVERIFY(qAbs(drawing.background.blueF() - 127 / 256.0) < 1e-4);
    QCOMPARE(drawing.glyphs.at(0).topLeft, QPointF(double(big % dx), double(big % dy)));
    QCOMPARE(drawing.glyphs.at(0).fontSize, 15 + int(big % 5));
    QCOMPARE(drawing.glyphs.at(1).topLeft, QPointF(24.0, 0.0));
    QCOMPARE(drawing.glyphs.at(1).fontSize, 15);
    QCOMPARE(drawing.glyphs.at(2).topLeft, QPointF(double(5 % dx) + 48, double(6 % dy)));
    QCOMPARE(drawing.glyphs.at(2).fontSize, 17);
    QCOMPARE(drawing.glyphs.at(3).topLeft, QPointF(double(1 % dx) + 72, double(2 % dy)));
    QCOMPARE(drawing.glyphs.at(3).fontSize, 19);
    const QNAuthcodeView::Line &line = drawing.lines.first();
    QCOMPARE(line.color, QColor::fromRgbF(float(255 / 256.0), 0.0f, 0.5f));
    // The second point is (3 % 96, 40 % 34) = (3, 6), and the green 128 / 256 is the 0.5 in the
    // colour above.
    QCOMPARE(line.from, QPointF(double(big % 96), double((big + 1) % 34)));
    QCOMPARE(line.to, QPointF(3.0, 6.0));
}

void tst_QNAuthcodeView::smallFramesDrawWithoutPlay_data()
{
    QTest::addColumn<QSize>("size");
    QTest::addColumn<bool>("horizontalPlay");
    QTest::newRow("0 x 0") << QSize(0, 0) << false;
    QTest::newRow("10 x 10") << QSize(10, 10) << false;
    // A 40 wide frame has cells 10 wide, narrower than "A", so only vertical play remains.
    QTest::newRow("cells narrower than A") << QSize(40, 60) << false;
    // A 10 high frame is shorter than a line, so only horizontal play remains.
    QTest::newRow("lower than A") << QSize(200, 10) << true;
}

void tst_QNAuthcodeView::smallFramesDrawWithoutPlay()
{
    QFETCH(QSize, size);
    QFETCH(bool, horizontalPlay);
    QNAuthcodeView view(seeded(11));
    for (int pass = 0; pass < 50; ++pass) {
        const QNAuthcodeView::Drawing drawing = view.drawRect(QSizeF(size));
        QCOMPARE(drawing.glyphs.size(), 4);
        const double cell = size.width() / 4.0;
        for (int i = 0; i < 4; ++i) {
            const QNAuthcodeView::Glyph &g = drawing.glyphs.at(i);
            // Without horizontal play, each glyph sits exactly at its cell's left edge.
            if (!horizontalPlay)
                QCOMPARE(g.topLeft.x(), i * cell);
            QVERIFY(g.topLeft.x() >= i * cell);
            if (size.height() < reference().height())
                QCOMPARE(g.topLeft.y(), 0.0);
            QVERIFY(g.fontSize >= 15 && g.fontSize <= 19);
        }
        // None of these frames gets any lines.
        QVERIFY(drawing.lines.isEmpty());
    }

    // The real drawing pass of a widget that size.
    view.resize(size);
    const QImage image = view.grab().toImage();
    // Grabbing a widget of empty size yields a null image; any other size yields a real one.
    QCOMPARE(image.isNull(), size.isEmpty());
    // lastDrawing holds what the latest paint drew.
    QVERIFY(view.lastDrawing().lines.isEmpty() || size.isEmpty());

    // A code that is empty (set from outside) draws no character.
    view.setAuthCodeStr(QString());
    // An empty code gives zero glyphs, even in a frame with room to spare.
    QVERIFY(view.drawRect(QSizeF(96, 34)).glyphs.isEmpty());
}

void tst_QNAuthcodeView::redrawKeepsTheCodeAndChangesThePicture()
{
    QNAuthcodeView view(seeded(5));
    const QString code = view.authCodeStr();
    const QNAuthcodeView::Drawing first = view.drawRect(QSizeF(96, 34));
    // Each drawRect call consumes new random numbers but leaves the code alone.
    const QNAuthcodeView::Drawing second = view.drawRect(QSizeF(96, 34));
    QCOMPARE(view.authCodeStr(), code);
    QVERIFY(first.background != second.background);
    QList<QPointF> a, b;
    for (int i = 0; i < 4; ++i) {
        a.append(first.glyphs.at(i).topLeft);
        b.append(second.glyphs.at(i).topLeft);
    }
    QVERIFY(a != b);
    QVERIFY(first.lines.first().from != second.lines.first().from || first.lines.first().to != second.lines.first().to);
}

void tst_QNAuthcodeView::tapMakesANewCodeAndStaysWithThePicture()
{
    PressCounter parent;
    parent.resize(300, 100);
    // The parent owns the view and deletes it.
    auto *view = new QNAuthcodeView(seeded(9), &parent);
    view->setGeometry(10, 10, 96, 34);
    parent.show();
    QVERIFY(QTest::qWaitForWindowExposed(&parent));
    // Painting happens through the event loop after exposure, so the check waits for it.
    QTRY_COMPARE(view->lastDrawing().glyphs.size(), 4);

    QSignalSpy changed(view, &QNAuthcodeView::authCodeChanged);
    QStringList codes{view->authCodeStr()};
    for (int i = 0; i < 3; ++i) {
        const QColor before = view->lastDrawing().background;
        // (48, 17) is the centre of the 96 x 34 view.
        QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(48, 17));
        codes.append(view->authCodeStr());
        // Redrawn at once with the new code and a new background.
        QTRY_VERIFY(view->lastDrawing().background != before);
        QString drawn;
        for (const auto &g : view->lastDrawing().glyphs)
            drawn += g.character;
        QCOMPARE(drawn, view->authCodeStr());
    }
    QCOMPARE(changed.count(), 3);
    // Codes may repeat by chance; at least two of the four must differ.
    QVERIFY(QSet<QString>(codes.cbegin(), codes.cend()).size() > 1);
    // The owner never saw the taps.
    QCOMPARE(parent.presses, 0);
    // A tap beside the picture changes nothing and reaches the owner.
    const QString code = view->authCodeStr();
    // (200, 80) in the parent lies outside the view, which covers 10 to 106 across and 10 to 44
    // down.
    QTest::mouseClick(&parent, Qt::LeftButton, {}, QPoint(200, 80));
    QCOMPARE(view->authCodeStr(), code);
    QCOMPARE(parent.presses, 1);
}

void tst_QNAuthcodeView::pictureInTheRecoveryScreenSize()
{
    // In a window of the application's, where nothing has the keyboard focus (and
    // no ring is drawn) before the user gives it.
    Window window;
    window.resize(96, 34);
    auto *view = new QNAuthcodeView(seeded(42), &window);
    view->resize(96, 34);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const QImage image = view->grab().toImage();
    // The grey border, and the picture inside it in the pass's background.
    for (const QPoint corner : {QPoint(0, 0), QPoint(95, 0), QPoint(0, 33), QPoint(95, 33)})
        QCOMPARE(image.pixelColor(corner).rgb(), QColor(0xc1, 0xc1, 0xc1).rgb());
    // The midpoints of the left and right edges must also be border grey, as must the midpoints of
    // the top and bottom edges below.
    QCOMPARE(image.pixelColor(0, 17).rgb(), QColor(0xc1, 0xc1, 0xc1).rgb());
    QCOMPARE(image.pixelColor(95, 17).rgb(), QColor(0xc1, 0xc1, 0xc1).rgb());
    QCOMPARE(image.pixelColor(48, 0).rgb(), QColor(0xc1, 0xc1, 0xc1).rgb());
    QCOMPARE(image.pixelColor(48, 33).rgb(), QColor(0xc1, 0xc1, 0xc1).rgb());
    Screenshot::save(view, QStringLiteral("authcode_view"));
}

void tst_QNAuthcodeView::partialPaintsShowOnePicture()
{
    QNAuthcodeView view(seeded(77));
    view.resize(96, 34);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    // Converting to one format lets a grabbed part compare equal to the copied region of a whole
    // grab.
    auto image = [&view](const QRect &part) {
        return view.grab(part).toImage().convertToFormat(QImage::Format_ARGB32);
    };
    auto drawnCode = [&view] {
        QString drawn;
        for (const QNAuthcodeView::Glyph &g : view.lastDrawing().glyphs)
            drawn += g.character;
        return drawn;
    };
    // Two paints of one half each, as a screen sliding in asks for, put side by side
    // give what one paint of the whole gives; so does another whole paint.
    auto checkHalvesMatchTheWhole = [&](QImage *whole) {
        *whole = image(view.rect());
        // The right part takes width - half, so an odd width still covers every column.
        const int half = view.width() / 2;
        const QRect left(0, 0, half, view.height());
        const QRect right(half, 0, view.width() - half, view.height());
        QCOMPARE(image(left), whole->copy(left));
        QCOMPARE(image(right), whole->copy(right));
        // A second whole paint must match the first, so the picture is kept between paints rather
        // than drawn again with new numbers.
        QCOMPARE(image(view.rect()), *whole);
    };

    QImage first;
    checkHalvesMatchTheWhole(&first);
    // A failed compare inside the lambda returns only from the lambda, so the test stops here
    // itself.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(drawnCode(), view.authCodeStr());

    // A tap makes a new code and one new picture of it, again the same in every paint.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(48, 17));
    QImage second;
    checkHalvesMatchTheWhole(&second);
    if (QTest::currentTestFailed())
        return;
    // The tap must have produced a different picture.
    QVERIFY(second != first);
    QCOMPARE(drawnCode(), view.authCodeStr());

    // A new size: a new picture laid out in cells of the new width, kept as well.
    view.resize(120, 40);
    QImage wider;
    checkHalvesMatchTheWhole(&wider);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(wider.size(), QSize(120, 40));
    // At 120 wide each cell is 30, so the fourth glyph starts at 3 × 30 = 90 or beyond.
    QVERIFY(view.lastDrawing().glyphs.last().topLeft.x() >= 90);
}

VELKO_TEST_MAIN(tst_QNAuthcodeView)
#include "tst_qnauthcodeview.moc"
