/*
 * Tests a personal-centre control row cell: its three buttons report tags through one callback, a
 * score item updates the balance and sign captions, and each button's icon is rendered whole at
 * display scales 1, 2 and 3. init gives each test a fresh TestHome and resets the shared account
 * engine, clearing stored data and logging out. cleanup logs out again before dropping the home,
 * so login state set by one test through the shared engine does not reach the next.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "personal/QNPersonalCenterControlCell.h"
#include "personal/model/QNScoreItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/Screenshot.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QJsonObject>
#include <QPainter>
#include <QtTest>

class tst_QNPersonalCenterControlCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void buttonsReportTheirTags();
    void scoreItemShowsTheResult();
    void iconsAreWholeAtScale_data();
    void iconsAreWholeAtScale();

private:
    // Fresh per test; reset in cleanup only after the engine is logged out.
    std::unique_ptr<TestHome> m_home;
};

void tst_QNPersonalCenterControlCell::init()
{
    m_home = std::make_unique<TestHome>();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
}

void tst_QNPersonalCenterControlCell::cleanup()
{
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    m_home.reset();
}

void tst_QNPersonalCenterControlCell::buttonsReportTheirTags()
{
    QNPersonalCenterControlCell cell;
    cell.resize(375, 105);
    QList<int> tags;
    cell.setControlCellButtonTouchedBlock([&tags](int tag) { tags << tag; });
    cell.scoreButton()->click();
    cell.pushButton()->click();
    cell.signButton()->click();
    // Clicks went score, push, sign, so the score button reports 1, push 0 and sign 2. The
    // comparison is ordered, so each click must reach the callback before the next click.
    QCOMPARE(tags, (QList<int>{1, 0, 2}));
    QCOMPARE(cell.selectionStyle(), TableViewCell::SelectionStyle::None);
}

// A sign-in shows its balance and "已签到" at once; a layout pass then takes
// them from the engine, which the sign-in has updated.
void tst_QNPersonalCenterControlCell::scoreItemShowsTheResult()
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.setLoginState(QNLoginStateLoggedIn);
    engine.setScore(QStringLiteral("120"));
    QNPersonalCenterControlCell cell;
    cell.resize(375, 105);
    // Before any score item, the captions come from the engine's state set above: logged in with a
    // balance of 120.
    cell.layoutSubviews();
    QCOMPARE(cell.scoreLabel()->text(), QStringLiteral("现在积分:120"));
    QCOMPARE(cell.signLabel()->text(), QStringLiteral("签到"));

    // A score item built from JSON with score 125 replaces the engine's 120 on both labels at
    // once, with no further layout pass.
    cell.setScoreItem(QNScoreItem(QJsonObject{{QStringLiteral("score"), 125}}));
    QCOMPARE(cell.scoreLabel()->text(), QStringLiteral("现在积分:125"));
    QCOMPARE(cell.signLabel()->text(), QStringLiteral("已签到"));
    QCOMPARE(cell.signImageName(), QStringLiteral("personal_center_subscribed"));
    // Centred under their buttons.
    QCOMPARE(cell.scoreLabel()->geometry().center().x(), cell.scoreButton()->geometry().center().x());
}

void tst_QNPersonalCenterControlCell::iconsAreWholeAtScale_data()
{
    QTest::addColumn<qreal>("scale");
    QTest::newRow("1") << qreal(1);
    QTest::newRow("2") << qreal(2);
    QTest::newRow("3") << qreal(3);
}

// Each round icon is painted where its button is, pixel for pixel as its image:
// none loses a column at an edge or is drawn between pixels.
void tst_QNPersonalCenterControlCell::iconsAreWholeAtScale()
{
    QFETCH(qreal, scale);
    QNPersonalCenterControlCell cell;
    cell.resize(375, 105);
    cell.layoutSubviews();
    // What a display of this scale shows of the row.
    QPixmap shot(cell.size() * scale);
    // Rendering in logical coordinates onto a pixmap scale times larger, so at scale 2 the 375×105
    // row fills 750×210 pixels.
    shot.setDevicePixelRatio(scale);
    shot.fill(Qt::transparent);
    cell.render(&shot);
    // A single pixel format, so pixelColor reads the render and the expected image the same way.
    const QImage painted = shot.toImage().convertToFormat(QImage::Format_ARGB32);
    Screenshot::save(&cell, QStringLiteral("personal_control_row"));

    // The expected icon is composited over this grey, so translucent icon edges must blend the way
    // they do over the row.
    const QColor row(0xf7, 0xf7, 0xf7);
    for (Button *button : {cell.pushButton(), cell.scoreButton(), cell.signButton()}) {
        const QPixmap icon = button->image();
        // The icon's logical size must equal the button's, so it is drawn one to one and never
        // stretched between pixels.
        QCOMPARE(icon.deviceIndependentSize().toSize(), button->size());
        // The icon over the row's grey, at the display's scale.
        QImage expected(button->size() * scale, QImage::Format_ARGB32);
        expected.setDevicePixelRatio(scale);
        expected.fill(row);
        {
            QPainter p(&expected);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            // The whole icon into the button's full logical rectangle; at the display's ratio this
            // covers button size times scale in pixels.
            p.drawPixmap(QRectF(QPointF(0, 0), QSizeF(button->size())), icon, QRectF(icon.rect()));
        }
        // Button origin in device pixels: a button at (167, 19) in the cell lands at (334, 38) at
        // scale 2.
        const QPoint origin = button->mapTo(&cell, QPoint(0, 0)) * scale;
        int differing = 0;
        int rightColumn = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QColor want = expected.pixelColor(x, y);
                const QColor got = painted.pixelColor(origin.x() + x, origin.y() + y);
                // Differences are summed over red, green and blue and alpha is ignored; a summed
                // difference of 12 or less counts as the same pixel.
                const bool differs = qAbs(want.red() - got.red()) + qAbs(want.green() - got.green())
                                         + qAbs(want.blue() - got.blue())
                                     > 12;
                differing += differs;
                // Failures in the last column are counted apart, so the message can show whether
                // the icon lost its right edge.
                if (differs && x == expected.width() - 1)
                    ++rightColumn;
            }
        }
        QVERIFY2(differing == 0, qPrintable(QStringLiteral("%1: %2 pixels differ, %3 in the right column")
                                                .arg(button->objectName())
                                                .arg(differing)
                                                .arg(rightColumn)));
    }
}

VELKO_TEST_MAIN(tst_QNPersonalCenterControlCell)
#include "tst_qnpersonalcentercontrolcell.moc"
