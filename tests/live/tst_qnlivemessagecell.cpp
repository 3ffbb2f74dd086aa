/*
 * Exercises QNLiveMessageCell, the row widget for live messages, under QtTest. It covers the
 * cell's layout at several screen sizes, its static row-height and text-height measures and the
 * content cache behind them, link taps passed on to a text-viewing delegate, avatar loads that
 * finish after a row has moved on, and cell reuse in a table of thousands of rows. Most tests set
 * a screen size and build a record with message(). They then either query the cell's static
 * measures or show one cell through showCell() and compare widget rectangles mapped by inRow().
 * Images come from the environment's server as PNGs made by png() and registered by serveImage().
 * init() and cleanup() reset the screen size, account photo, window and content cache around each
 * test function, so no cached height or widget carries over.
 */
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "live/QNAttributedTextContentView.h"
#include "live/QNLiveMessageCell.h"
#include "live/QNTextViewingDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/RichTextView.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "support/Screenshot.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"
#include "ui/AttributedStringHelpers.h"

#include <QBuffer>
#include <QPainter>
#include <QVBoxLayout>
#include <QtTest>

#include <cmath>

namespace {

// Key under which image replies are registered on the environment's server and whose base address
// prefixes every image URL built by imageUrl().
const QString kImageRole = QStringLiteral("image");

// Builds an in-memory PNG of the given size: a solid fill crossed by a white zigzag so the picture
// is not uniform. For a 64×64 image, integer division gives the points (0,48), (21,21), (42,42)
// and (64,12).
QByteArray png(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    // The painter must be ended before saving, or the last strokes may not be in the image that
    // gets encoded.
    QPainter painter(&image);
    painter.setPen(QPen(Qt::white, 6));
    painter.drawLine(QPoint(0, size.height() * 3 / 4), QPoint(size.width() / 3, size.height() / 3));
    painter.drawLine(QPoint(size.width() / 3, size.height() / 3), QPoint(size.width() * 2 / 3, size.height() * 2 / 3));
    painter.drawLine(QPoint(size.width() * 2 / 3, size.height() * 2 / 3), QPoint(size.width(), size.height() / 5));
    painter.end();
    // QBuffer writes straight into bytes, so the PNG encoding ends up in the returned array with
    // no file involved.
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Creates a shared record with the given author id, HTML content and publish time. Tests choose
// the author id to pick an editor's incoming message or the user's own question.
std::shared_ptr<QNLiveMessageItem> message(quint64 author, const QString &html,
                                           const QString &publishTime = QStringLiteral("2016-07-22 09:30:15"))
{
    auto item = std::make_shared<QNLiveMessageItem>();
    item->setAuthorId(author);
    item->setContent(html);
    item->setPublishTime(publishTime);
    // Every record built here carries the same message id, so any difference between records in
    // these tests comes from the object itself or its content, never from the id.
    item->setMessageId(QStringLiteral("101"));
    return item;
}

// A link carrying both an href and a data-name attribute. The link-tap tests check that both reach
// the delegate.
const QString kStockLink = QStringLiteral(
    "<a href=\"http://finance.example.com/app/hq/stock/sh600000\" data-name=\"浦发银行\">浦发银行(600000)</a>");

// Everything a delegate can be told, in order.
class RecordingDelegate : public QObject, public QNTextViewingDelegate
{
public:
    // One entry per delegate call, in call order, prefixed "text:" or "link:", or just "image".
    // Tests compare this whole list, so an extra or missing call fails them.
    QStringList reports;
    // Filled only by link taps, so index 0 is the attribute map of the first link tapped.
    QList<QVariantMap> attributes;
    // Filled only by image taps, in the same order as their "image" entries in reports.
    QList<ImageView *> imageViews;

    void textContentView(QNAttributedTextContentView *, const QString &viewingText) override
    {
        reports << QStringLiteral("text:") + viewingText;
    }
    void textContentView(QNAttributedTextContentView *, const QString &link, const QVariantMap &attrs) override
    {
        reports << QStringLiteral("link:") + link;
        attributes << attrs;
    }
    void textContentView(QNAttributedTextContentView *, ImageView *imageView) override
    {
        reports << QStringLiteral("image");
        imageViews << imageView;
    }
};

// Rect of a widget in the row's coordinates (right and bottom are the far edges).
QRectF inRow(QNLiveMessageCell *cell, QWidget *widget)
{
    // Maps the widget's origin into the cell's content view and builds the rect through QRectF.
    // That makes right() equal x + width, whereas QRect::right() would be one pixel less and throw
    // the one-point comparisons off.
    return QRectF(QRect(widget->mapTo(cell->contentView(), QPoint(0, 0)), widget->size()));
}

} // namespace

// Data-driven QtTest cases. QtTest calls init() before and cleanup() after each test function,
// including each data row.
class tst_QNLiveMessageCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void bubbleGeometry_data();
    void bubbleGeometry();
    void rowHeightAgreesWithLayout_data();
    void rowHeightAgreesWithLayout();
    void linesAreTwentyHighAndTwentyApart_data();
    void linesAreTwentyHighAndTwentyApart();
    void lineThatOnlyFitsAWiderMeasureIsNotCut();
    void heightsComeFromTheCacheUntilContentOrScreenChanges();
    void recordAtAReusedAddressIsRenderedAnew();

    void linkTapReportsUrlAndDataName();

    void lateAvatarNeverLandsInAReusedRow_data();
    void lateAvatarNeverLandsInAReusedRow();
    void ownQuestionWithoutPhotoHasEmptyAvatar();
    void feedTableReusesCells();

    void screenshot();

private:
    // Full URL for a path on the image server, for example the base address followed by "/me.png".
    QString imageUrl(const QByteArray &path) const
    {
        return m_env->server().baseAddress(kImageRole) + QString::fromLatin1(path);
    }
    // Registers a PNG reply at path. A non-zero delayMs holds the reply back so a load is still in
    // flight while the test changes the cell.
    void serveImage(const QByteArray &path, const QColor &color, const QSize &size = QSize(472, 292), int delayMs = 0)
    {
        ScriptedReply reply = ScriptedReply::text(png(color, size), "image/png");
        reply.delayMs = delayMs;
        m_env->server().setReply(kImageRole, path, reply);
    }
    // A cell shown in a window the row's width wide, with `item`, laid out at its row height.
    QNLiveMessageCell *showCell(const std::shared_ptr<QNLiveMessageItem> &item);

    // Lives for the whole test case. m_window is the current top-level widget; showCell(),
    // screenshot() and feedTableReusesCells() replace it, and cleanup() deletes it.
    std::unique_ptr<StandInEnvironment> m_env;
    QWidget *m_window = nullptr;
};

// The server must be listening before any test asks for an image, so a failure here stops the run
// early.
void tst_QNLiveMessageCell::initTestCase()
{
    m_env = std::make_unique<StandInEnvironment>();
    QVERIFY(m_env->isListening());
}

// Each test starts at a 375×667 screen with no account photo, so an own question's avatar loads
// nothing unless a test sets one.
void tst_QNLiveMessageCell::init()
{
    Device::setScreenSize(375, 667);
    QNAuthManagementEngine::sharedEngine().setPhoto(QString());
}

// Deleting the window also deletes the cells parented to it. Clearing the content cache keeps
// heights measured in one test out of the next, since tests count cache entries.
void tst_QNLiveMessageCell::cleanup()
{
    delete m_window;
    m_window = nullptr;
    Device::setScreenSize(0, 0);
    QNLiveMessageCell::clearContentCache();
}

void tst_QNLiveMessageCell::cleanupTestCase()
{
    m_env.reset();
}

// Replaces any earlier window with one holding a single cell. The cell is as wide as the screen
// and as tall as the static row height, rounded, just as a table would size it. Returns nullptr if
// the window is never exposed, which is why callers QVERIFY the result.
QNLiveMessageCell *tst_QNLiveMessageCell::showCell(const std::shared_ptr<QNLiveMessageItem> &item)
{
    delete m_window;
    m_window = new QWidget;
    auto *cell = new QNLiveMessageCell(QString::fromLatin1(QNLiveMessageCell::kReuseIdentifier), m_window);
    cell->setObject(item);
    const int width = int(Device::screenWidth());
    // The row height is asked without a table (nullptr), the same call the tests make directly, so
    // layout and measurement use one source.
    const int height = qRound(QNLiveMessageCell::tableView(nullptr, item));
    cell->setGeometry(0, 0, width, height);
    m_window->resize(width, height);
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window))
        return nullptr;
    return cell;
}

// Two screen sizes times four senders. Authors 1 and 2 are editors shown as incoming bubbles; 0
// and 7 are both laid out as the user's own bubble.
void tst_QNLiveMessageCell::bubbleGeometry_data()
{
    QTest::addColumn<double>("screenWidth");
    QTest::addColumn<double>("screenHeight");
    QTest::addColumn<quint64>("author");
    QTest::addColumn<bool>("mine");

    const QString name = QStringLiteral("%1 at %2");
    for (const auto &[w, h] : {std::pair{375.0, 667.0}, std::pair{320.0, 568.0}}) {
        const QByteArray at = QByteArray::number(int(w));
        QTest::newRow("breaking-news editor at " + at) << w << h << quint64(1) << false;
        QTest::newRow("unusual-moves editor at " + at) << w << h << quint64(2) << false;
        QTest::newRow("own question at " + at) << w << h << quint64(0) << true;
        QTest::newRow("unknown sender counts as own at " + at) << w << h << quint64(7) << true;
    }
}

void tst_QNLiveMessageCell::bubbleGeometry()
{
    QFETCH(double, screenWidth);
    QFETCH(double, screenHeight);
    QFETCH(quint64, author);
    QFETCH(bool, mine);

    Device::setScreenSize(screenWidth, screenHeight);
    auto item = message(author, QStringLiteral("沪指午后震荡走高，券商板块集体拉升，") + kStockLink
                                    + QStringLiteral("涨超5%，两市成交额较昨日明显放大。"));
    QNLiveMessageCell *cell = showCell(item);
    QVERIFY(cell);

    const double w = screenWidth;
    // T is the cell's own text-height measure; every vertical expectation below is built on it.
    const double T = QNLiveMessageCell::textHeight(item);
    QVERIFY(T > 40);   // at least two lines

    const QRectF avatar = inRow(cell, cell->avatarImageView());
    const QRectF bubble = inRow(cell, cell->bubbleImageView());
    const QRectF time = inRow(cell, cell->timeLabel());
    const QRectF clock = inRow(cell, cell->clockImageView());
    const QRectF name = inRow(cell, cell->authorNameLabel());
    const QRectF text = inRow(cell, cell->textContentView());

    // Positions may be rounded to whole pixels, so a difference of up to one point passes.
    const auto near = [](double actual, double expected) { return std::abs(actual - expected) <= 1.0; };
// On failure, prints the expression with its actual and expected values, so the message names the
// edge that is off.
#define VERIFY_NEAR(actual, expected)                                                                              \
    QVERIFY2(near(actual, expected), qPrintable(QStringLiteral(#actual " = %1, expected %2").arg(actual).arg(expected)))

    // The avatar: a 32/375 W circle, 11/667 H from the top.
    VERIFY_NEAR(avatar.top(), H(11));
    VERIFY_NEAR(avatar.width(), W(32));
    VERIFY_NEAR(avatar.height(), W(32));
    QCOMPARE(cell->avatarImageView()->cornerRadius(), avatar.width() / 2);
    // The bubble: 11/667 H from the top, T + 38 + 15/667 H high, 5/667 H from the avatar.
    VERIFY_NEAR(bubble.top(), H(11));
    VERIFY_NEAR(bubble.height(), T + 38 + H(15));
    // The own bubble mirrors the editor's: avatar on the right and a bubble to its left, with the
    // time and name insets swapped between its sides.
    if (mine) {
        VERIFY_NEAR(avatar.right(), w - W(10));
        VERIFY_NEAR(bubble.left(), W(51));
        VERIFY_NEAR(bubble.right(), avatar.left() - H(5));
        VERIFY_NEAR(time.right(), bubble.right() - W(22.5));
        VERIFY_NEAR(name.left(), bubble.left() + W(16.5));
        VERIFY_NEAR(text.left(), bubble.left() + 1);
        VERIFY_NEAR(text.right(), bubble.right() - W(7));
    } else {
        VERIFY_NEAR(avatar.left(), W(51));
        VERIFY_NEAR(bubble.left(), avatar.right() + H(5));
        VERIFY_NEAR(bubble.right(), w - W(10));
        VERIFY_NEAR(time.right(), bubble.right() - W(16));
        VERIFY_NEAR(name.left(), bubble.left() + W(22.5));
        VERIFY_NEAR(text.left(), bubble.left() + W(7));
        VERIFY_NEAR(text.right(), bubble.right() - 1);
    }
    // The header line: time 12/667 H below the bubble's top, the clock 6/375 W before
    // it and centred on it, the name up to the clock with its bottom on the time's.
    VERIFY_NEAR(time.top(), bubble.top() + H(12));
    VERIFY_NEAR(clock.width(), W(11));
    VERIFY_NEAR(clock.right(), time.left() - W(6));
    VERIFY_NEAR(clock.center().y(), time.center().y());
    VERIFY_NEAR(name.right(), clock.left());
    VERIFY_NEAR(name.bottom(), time.bottom());
    // The text: 5.5/667 H under the time, T high.
    VERIFY_NEAR(text.top(), time.bottom() + H(5.5));
    // Unlike the edges above, the text view's height must equal T exactly, because the row height
    // is derived from the same T.
    QCOMPARE(text.height(), T);
#undef VERIFY_NEAR

    // Within the row: 11/667 H above the bubble, 4/667 H below it.
    QVERIFY(std::abs(cell->height() - (bubble.bottom() + H(4))) <= 1.0);

    // Own questions show a fixed name label rather than the record's author name.
    QCOMPARE(cell->authorNameLabel()->text(), mine ? QStringLiteral("我") : item->authorName());
    // Only hours and minutes of the publish time are shown; the seconds are dropped.
    QCOMPARE(cell->timeLabel()->text(), QStringLiteral("09:30"));
    QCOMPARE(Images::nameOf(cell->bubbleImageView()->image()),
             mine ? QStringLiteral("live_message_bubble_outgoing") : QStringLiteral("live_message_bubble_incoming"));
    // The own avatar has no named image because init() cleared the account photo; editors get the
    // record's icon image.
    QCOMPARE(Images::nameOf(cell->avatarImageView()->image()), mine ? QString() : item->iconImageName());
    QCOMPARE(cell->textContentView()->backgroundColor(),
             mine ? qn::colorWithHexString(QStringLiteral("d2f2fc")) : QColor(Qt::white));
    QCOMPARE(cell->textContentView()->edgeInsets(), QMarginsF(W(15.5), 0, W(16), 0));
    QCOMPARE(cell->backgroundColor(), qn::colorWithHexString(QStringLiteral("f7f7f7")));
}

// Five kinds of content, including an image tag with no size and empty content, each at three
// screen sizes.
void tst_QNLiveMessageCell::rowHeightAgreesWithLayout_data()
{
    QTest::addColumn<double>("screenWidth");
    QTest::addColumn<double>("screenHeight");
    QTest::addColumn<quint64>("author");
    QTest::addColumn<QString>("html");

    const QString longText = QStringLiteral("【异动】银行板块午后快速拉升，") + kStockLink
                             + QStringLiteral("涨超6%，招商银行、兴业银行等跟涨，板块成交额较昨日明显放大。"
                                              "<p>消息面上，监管层发布新规，多家上市公司公告回购股份。</p>");
    // The image has no width or height attributes, so the row height must not depend on the
    // picture arriving.
    const QString image = QStringLiteral("盘中触及涨停<img src=\"http://127.0.0.1:9/never.png\">");
    for (const auto &[w, h] : {std::pair{375.0, 667.0}, std::pair{320.0, 568.0}, std::pair{414.0, 736.0}}) {
        const QByteArray at = " at " + QByteArray::number(int(w));
        QTest::newRow("one line" + at) << w << h << quint64(1) << QStringLiteral("快讯");
        QTest::newRow("several paragraphs" + at) << w << h << quint64(2) << longText;
        QTest::newRow("image without size" + at) << w << h << quint64(1) << image;
        QTest::newRow("own question" + at) << w << h << quint64(0) << QStringLiteral("今天大盘会怎么走？请老师分析一下券商股。");
        QTest::newRow("empty" + at) << w << h << quint64(1) << QString();
    }
}

void tst_QNLiveMessageCell::rowHeightAgreesWithLayout()
{
    QFETCH(double, screenWidth);
    QFETCH(double, screenHeight);
    QFETCH(quint64, author);
    QFETCH(QString, html);

    Device::setScreenSize(screenWidth, screenHeight);
    auto item = message(author, html);
    // Height is measured before any cell exists, as a table asks it before it lays out rows.
    const double height = QNLiveMessageCell::tableView(nullptr, item);
    // T is the bubble text's height at the shown width within the text insets.
    const double T = QNLiveMessageCell::measureTextHeight(
        item->attributedContentWithOptions([](HTMLAttributedStringOptions &o) { o.defaultFontSize = W(16); }));
    QCOMPARE(QNLiveMessageCell::textHeight(item), T);
    // Row height is the text height plus 38 plus H(30), fixed bubble and row chrome around the
    // text.
    QCOMPARE(height, T + 38 + H(30));

    QNLiveMessageCell *cell = showCell(item);
    QVERIFY(cell);
    QNAttributedTextContentView *text = cell->textContentView();
    QCOMPARE(text->height(), T);
    QCOMPARE(text->width(), QNLiveMessageCell::textWidth());
    // The string the view holds measures the same as the reference, so the view was given the same
    // rendering that was measured.
    QCOMPARE(QNLiveMessageCell::measureTextHeight(text->attributedString()), T);
    // Everything the view lays out at its own width fits its height.
    QVERIFY(text->sizeThatFits(text->width()).height() <= text->height());
    const QRectF bubble = inRow(cell, cell->bubbleImageView());
    // The bubble's bottom plus H(4) must land within a point of the row height, so the bubble
    // fills the row as computed.
    QVERIFY(std::abs(height - (bubble.bottom() + H(4))) <= 1.0);
}

// Every line of a message is 20/667 H high and the next one starts 20/667 H below it,
// whatever the font would take by itself.
void tst_QNLiveMessageCell::linesAreTwentyHighAndTwentyApart_data()
{
    // Lines are counted by <br> or <p> breaks, so the expected height follows only from the line
    // count.
    QTest::addColumn<double>("screenWidth");
    QTest::addColumn<double>("screenHeight");
    QTest::addColumn<QString>("html");
    QTest::addColumn<int>("lines");

    for (const auto &[w, h] : {std::pair{375.0, 667.0}, std::pair{320.0, 568.0}}) {
        const QByteArray at = " at " + QByteArray::number(int(h));
        QTest::newRow("one line" + at) << w << h << QStringLiteral("快讯") << 1;
        QTest::newRow("two lines" + at) << w << h << QStringLiteral("沪指翻红<br>创业板指跌0.3%") << 2;
        QTest::newRow("five paragraphs" + at)
            << w << h << QStringLiteral("<p>券商</p><p>银行</p><p>保险</p><p>地产</p><p>煤炭</p>") << 5;
    }
}

void tst_QNLiveMessageCell::linesAreTwentyHighAndTwentyApart()
{
    QFETCH(double, screenWidth);
    QFETCH(double, screenHeight);
    QFETCH(QString, html);
    QFETCH(int, lines);

    Device::setScreenSize(screenWidth, screenHeight);
    auto item = message(1, html);
    // On the 667-point screen: 20, 60 and 180 points of text; rows of 88, 128 and 248.
    const double text = std::ceil(lines * H(20) + (lines - 1) * H(20) - 1e-9);
    // Text height is compared exactly, so the cell must round the same way.
    QCOMPARE(QNLiveMessageCell::textHeight(item), text);
    QCOMPARE(QNLiveMessageCell::tableView(nullptr, item), text + 38 + H(30));
}

// Lines are laid out at the rich-text view's own width; a height measured any wider
// would leave the last line of some messages outside the view.
void tst_QNLiveMessageCell::lineThatOnlyFitsAWiderMeasureIsNotCut()
{
    // Renders HTML the same way the cell does, through a throwaway record, with the W(16) default
    // font size.
    const auto render = [](const QString &html) {
        QNLiveMessageItem item;
        item.setContent(html);
        return item.attributedContentWithOptions([](HTMLAttributedStringOptions &o) { o.defaultFontSize = W(16); });
    };
    const QMarginsF insets = QNLiveMessageCell::textInsets();
    const double shown = QNLiveMessageCell::textWidth();
    QString found;
    // Searches for a string whose wrapped height at the shown width is greater than at one point
    // wider. For n = 10 it tries 8 ideographs, 1 'i' and 3 'l'; varying the narrow letters shifts
    // the line end by fractions of a character until a break moves.
    for (int n = 1; n < 400 && found.isEmpty(); ++n) {
        const QString html = QString(n / 3 + 5, QChar(u'股')) + QString(n % 3 + n / 40, QLatin1Char('i'))
                             + QString(n % 7, QLatin1Char('l'));
        const AttributedString text = render(html);
        if (qn::qn_minSizeToRenderWithMaxWidth(text, shown + 1, insets).height()
            < qn::qn_minSizeToRenderWithMaxWidth(text, shown, insets).height())
            found = html;
    }
    // If no candidate wraps differently, the test cannot show anything, so it fails rather than
    // passing vacuously.
    QVERIFY2(!found.isEmpty(), "no text wraps differently one point wider");

    auto item = message(1, found);
    QNLiveMessageCell *cell = showCell(item);
    QVERIFY(cell);
    QNAttributedTextContentView *text = cell->textContentView();
    const double needed = text->sizeThatFits(text->width()).height();
    // The view must fit all its lines and may be at most one point taller than needed, so a height
    // measured one point wider, which would leave the last line outside the view, is caught.
    QVERIFY2(needed <= text->height() && needed > text->height() - 1,
             qPrintable(QStringLiteral("%1 in %2").arg(needed).arg(text->height())));
}

void tst_QNLiveMessageCell::heightsComeFromTheCacheUntilContentOrScreenChanges()
{
    auto item = message(1, QStringLiteral("短讯"));
    const double shortHeight = QNLiveMessageCell::tableView(nullptr, item);
    const AttributedString first = QNLiveMessageCell::renderedContent(item);
    // The height query and the rendered content share one cache entry per record.
    QCOMPARE(QNLiveMessageCell::contentCacheSize(), 1);
    QCOMPARE(QNLiveMessageCell::tableView(nullptr, item), shortHeight);
    QCOMPARE(QNLiveMessageCell::contentCacheSize(), 1);

    // Changed content: measured again, never the stale height.
    item->setContent(QStringLiteral("长讯：") + QString(120, QChar(u'涨')));
    // Content changed on the same record: the entry is replaced, not added, and measured again.
    const double longHeight = QNLiveMessageCell::tableView(nullptr, item);
    QVERIFY(longHeight > shortHeight + 40);
    QCOMPARE(QNLiveMessageCell::renderedContent(item).text(), QStringLiteral("长讯：") + QString(120, QChar(u'涨')));
    QCOMPARE(QNLiveMessageCell::contentCacheSize(), 1);

    // Another screen: fonts, widths and line heights change with it.
    Device::setScreenSize(320, 568);
    const double narrowHeight = QNLiveMessageCell::tableView(nullptr, item);
    QVERIFY(narrowHeight > longHeight);
    // After the screen change, the cached height agrees with a fresh measurement of the cached
    // rendering.
    QCOMPARE(QNLiveMessageCell::textHeight(item), QNLiveMessageCell::measureTextHeight(QNLiveMessageCell::renderedContent(item)));

    // Each record has its own entry; records that are gone are swept out as the cache grows.
    {
        // 600 live records plus the one kept from above give 601 entries, showing entries are per
        // record, not per content.
        QList<std::shared_ptr<QNLiveMessageItem>> many;
        for (int i = 0; i < 600; ++i)
            many << message(1, QStringLiteral("第%1条").arg(i));
        for (const auto &m : many)
            QNLiveMessageCell::tableView(nullptr, m);
        // All 600 are still held by many, so none may be swept yet.
        QCOMPARE(QNLiveMessageCell::contentCacheSize(), 601);
    }
    // Each temporary record dies right after its height is asked, so growth past the earlier 601
    // must drop entries of dead records; staying under 700 shows sweeping happened.
    for (int i = 0; i < 600; ++i)
        QNLiveMessageCell::tableView(nullptr, message(1, QStringLiteral("又%1条").arg(i)));
    QVERIFY2(QNLiveMessageCell::contentCacheSize() < 700, qPrintable(QString::number(QNLiveMessageCell::contentCacheSize())));
}

void tst_QNLiveMessageCell::recordAtAReusedAddressIsRenderedAnew()
{
    const QString shortText = QStringLiteral("短讯");
    const QString longText = QString(150, QChar(u'跌'));
    // Records of one size come back at the same address often; whatever the
    // address, a new record never gets an old record's rendering.
    for (int round = 0; round < 20; ++round) {
        {
            auto first = message(1, shortText);
            QNLiveMessageCell::tableView(nullptr, first);
        }
        auto second = message(1, round % 2 ? longText : shortText);
        // Expected height is measured from scratch for second, with the same font size and chrome
        // as the cell uses.
        const double expected = QNLiveMessageCell::measureTextHeight(second->attributedContentWithOptions(
                                    [](HTMLAttributedStringOptions &o) { o.defaultFontSize = W(16); }))
                                + 38 + H(30);
        QCOMPARE(QNLiveMessageCell::tableView(nullptr, second), expected);
        // The rendering handed back must be built from second's own content, not the freed
        // record's.
        QCOMPARE(QNLiveMessageCell::renderedContent(second).text(), second->content());
    }
}

void tst_QNLiveMessageCell::linkTapReportsUrlAndDataName()
{
    auto item = message(2, QStringLiteral("异动：") + kStockLink + QStringLiteral("快速拉升"));
    QNLiveMessageCell *cell = showCell(item);
    QVERIFY(cell);
    RecordingDelegate delegate;
    // The cell hands its delegate on to its text content view; both getters must return it.
    cell->setTextViewDelegate(&delegate);
    QCOMPARE(cell->textViewDelegate(), &delegate);
    QCOMPARE(cell->textContentView()->textViewingDelegate(), &delegate);

    RichTextView *view = cell->textContentView()->textView();
    // Exactly one link is expected in the rendered text, with its hit rects in the rich-text
    // view's coordinates.
    const QList<TextLink> links = view->links();
    QCOMPARE(links.size(), 1);
    // Clicks the middle of the link's first rect, so the tap lands on the link even if it wraps
    // onto two lines.
    QTest::mouseClick(view, Qt::LeftButton, {}, links.first().rects.first().center().toPoint());
    QCOMPARE(delegate.reports, QStringList{QStringLiteral("link:http://finance.example.com/app/hq/stock/sh600000")});
    QCOMPARE(delegate.attributes.first().value(QStringLiteral("data-name")).toString(), QStringLiteral("浦发银行"));

    // A tap on plain text reports nothing.
    delegate.reports.clear();
    // A point near the bottom-right corner of the view, which this test treats as plain text; no
    // call of any kind may be recorded.
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(view->width() - 20, view->height() - 3));
    QCOMPARE(delegate.reports, QStringList());
}








// Two ways a row moves on before its avatar arrives: explicit reuse, or a new record set on the
// same cell.
void tst_QNLiveMessageCell::lateAvatarNeverLandsInAReusedRow_data()
{
    QTest::addColumn<bool>("reuse");
    QTest::newRow("row reused") << true;
    QTest::newRow("editor's message shown next in the same row") << false;
}

void tst_QNLiveMessageCell::lateAvatarNeverLandsInAReusedRow()
{
    QFETCH(bool, reuse);
    const QByteArray path = reuse ? "/avatar-reuse.png" : "/avatar-next.png";
    // The avatar reply is held back 300 ms so the load is still running when the row moves on. A
    // separate path per row keeps the first row's cached image out of the second.
    serveImage(path, Qt::magenta, QSize(64, 64), 300);
    QNAuthManagementEngine::sharedEngine().setPhoto(imageUrl(path));

    auto own = message(0, QStringLiteral("我的问题"));
    QNLiveMessageCell *cell = showCell(own);
    QVERIFY(cell);
    ImageView *avatar = cell->avatarImageView();
    // An own question with a photo URL starts loading it at once into the avatar view.
    QVERIFY(avatar->isLoading());
    QCOMPARE(avatar->imageURL(), QUrl(imageUrl(path)));

    if (reuse) {
        // Reuse clears the avatar, time and text.
        cell->prepareForReuse();
        QVERIFY(avatar->image().isNull());
        QVERIFY(cell->timeLabel()->text().isEmpty());
        QVERIFY(cell->textContentView()->attributedString().isEmpty());
        // The name and the bubble wait for the next message.
        QCOMPARE(cell->authorNameLabel()->text(), QStringLiteral("我"));
        QCOMPARE(Images::nameOf(cell->bubbleImageView()->image()), QStringLiteral("live_message_bubble_outgoing"));
    } else {
        cell->setObject(message(1, QStringLiteral("突发")));
        // Setting an editor's record shows that editor's icon straight away.
        QCOMPARE(Images::nameOf(avatar->image()), QStringLiteral("emergency_boy"));
    }
    // Either way the pending avatar load must have been cancelled or detached from the view.
    QVERIFY(!avatar->isLoading());

    // Once the picture has arrived for anyone else, it has arrived for the row too.
    bool arrived = false;
    // Loads the same URL through the shared cache and waits until it is delivered, so any callback
    // still tied to the old row has had its chance to fire.
    ImageCache::sharedCache().loadImage(QUrl(imageUrl(path)), ImageCache::NoOptions, nullptr,
                                        [&arrived](const QImage &image, const Error &, ImageCache::CacheType, const QUrl &) {
                                            arrived = !image.isNull();
                                        });
    QTRY_VERIFY_WITH_TIMEOUT(arrived, 10000);
    // Lets queued deliveries run before the row is checked.
    QCoreApplication::processEvents();
    if (reuse)
        QVERIFY(avatar->image().isNull());
    else
        QCOMPARE(Images::nameOf(avatar->image()), QStringLiteral("emergency_boy"));

    // The next own question does show it.
    cell->setObject(own);
    QTRY_COMPARE(avatar->image().size(), QSize(64, 64));
}

void tst_QNLiveMessageCell::ownQuestionWithoutPhotoHasEmptyAvatar()
{
    // The photo stays empty from init(), so the own avatar has no image while the name label still
    // shows the own name.
    QNLiveMessageCell *cell = showCell(message(0, QStringLiteral("没有头像")));
    QVERIFY(cell);
    QVERIFY(cell->avatarImageView()->image().isNull());
    QCOMPARE(cell->authorNameLabel()->text(), QStringLiteral("我"));
}

namespace {
// Feeds a TableView from a list of records, acting as both data source and delegate. Each row
// dequeues a cell by the shared reuse identifier and gets its record and the text delegate set.
class FeedSource : public QObject, public TableViewDataSource, public TableViewDelegate
{
public:
    QList<std::shared_ptr<QNLiveMessageItem>> items;
    QNTextViewingDelegate *textDelegate = nullptr;
    int numberOfRows(TableView *, int) override { return int(items.size()); }
    TableViewCell *cellForRow(TableView *table, const IndexPath &path) override
    {
        auto *cell = static_cast<QNLiveMessageCell *>(
            table->dequeueReusableCell(QString::fromLatin1(QNLiveMessageCell::kReuseIdentifier), path));
        // A dequeued cell may still hold an earlier row's record; setting the object here replaces
        // it before the row is shown.
        cell->setObject(items.at(path.row));
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
        cell->setTextViewDelegate(textDelegate);
        return cell;
    }
    qreal heightForRow(TableView *table, const IndexPath &path) override
    {
        // Row heights come from the same static measure showCell() uses, so table rows and single
        // cells are sized alike.
        return QNLiveMessageCell::tableView(table, items.at(path.row));
    }
};
} // namespace

// Thousands of messages: a few cells, each showing the row it stands in, its bubble
// fitting it, its links reaching the feed.
void tst_QNLiveMessageCell::feedTableReusesCells()
{
    FeedSource source;
    RecordingDelegate delegate;
    source.textDelegate = &delegate;
    // Authors cycle 0, 1, 2 and text length cycles 0 to 49 extra characters. Only row 2001 gets
    // the stock link; for i = 2001 the author is 0 and one extra character is added.
    for (int i = 0; i < 3000; ++i)
        source.items << message(i % 3, QStringLiteral("第%1条：").arg(i) + QString(i % 50, QChar(u'涨'))
                                           + (i == 2001 ? kStockLink : QString()));
    auto *table = new TableView;
    // Storing the table as the window lets cleanup() delete it along with its cells.
    m_window = table;
    table->registerCell(QString::fromLatin1(QNLiveMessageCell::kReuseIdentifier), [] { return new QNLiveMessageCell; });
    table->setShowsSeparators(false);
    table->setDataSource(&source);
    table->setDelegate(&source);
    table->resize(375, 600);
    table->show();
    QVERIFY(QTest::qWaitForWindowExposed(table));
    // Jumps to row 2000 without animation. Processing events then lets the table lay out and fill
    // the visible rows.
    table->scrollToRow(IndexPath(0, 2000), TableView::ScrollPosition::Top, false);
    QCoreApplication::processEvents();
    // Three thousand rows must be served by a small set of reused cells.
    QVERIFY(table->liveCellCount() < 30);
    for (TableViewCell *c : table->visibleCells()) {
        auto *cell = static_cast<QNLiveMessageCell *>(c);
        const IndexPath path = table->indexPathForCell(cell);
        // Each visible cell must hold the record of the row it stands in and that record's cached
        // rendering.
        QCOMPARE(cell->object(), source.items.at(path.row));
        QCOMPARE(cell->textContentView()->attributedString(), QNLiveMessageCell::renderedContent(source.items.at(path.row)));
        // Every reused cell's bubble still ends H(4) above the bottom of its own row.
        QVERIFY(std::abs(cell->height() - (inRow(cell, cell->bubbleImageView()).bottom() + H(4))) <= 1.0);
    }
    auto *withLink = static_cast<QNLiveMessageCell *>(table->cellForRow(IndexPath(0, 2001)));
    QVERIFY(withLink);
    RichTextView *view = withLink->textContentView()->textView();
    // A tap on the reused cell's link must reach the delegate set by the data source.
    QTest::mouseClick(view, Qt::LeftButton, {}, view->links().first().rects.first().center().toPoint());
    QCOMPARE(delegate.reports, QStringList{QStringLiteral("link:http://finance.example.com/app/hq/stock/sh600000")});
    QCOMPARE(delegate.attributes.first().value(QStringLiteral("data-name")).toString(), QStringLiteral("浦发银行"));
}

void tst_QNLiveMessageCell::screenshot()
{
    // A chart image for the first message and a photo for the own question, each at a known size
    // so the arrival checks below can compare sizes.
    serveImage("/chart.png", QColor(0x34, 0x98, 0xdb), QSize(472, 292));
    serveImage("/me.png", QColor(0xf3, 0x9c, 0x12), QSize(64, 64));
    QNAuthManagementEngine::sharedEngine().setPhoto(imageUrl("/me.png"));

    const QList<std::shared_ptr<QNLiveMessageItem>> items{
        message(1, QStringLiteral("【突发】银行板块午后快速拉升，") + kStockLink
                       + QStringLiteral("涨超6%，招商银行、兴业银行等跟涨，<mark>板块成交额明显放大</mark>。<img src=\"%1\">")
                             .arg(imageUrl("/chart.png")),
                QStringLiteral("2016-07-22 13:05:41")),
        message(0, QStringLiteral("券商股明天还能追吗？"), QStringLiteral("2016-07-22 13:07:")),
        message(2, QStringLiteral("<a href=\"http://finance.example.com/app/hq/stock/sz000651\" data-name=\"格力电器\">格力电器(000651)</a>"
                                  "盘中触及涨停，封单超过12万手。"),
                QStringLiteral("2016-07-22 13:09:02")),
    };
    delete m_window;
    m_window = new QWidget;
    // Fills the window with the same background color the cells use, so gaps between cells are not
    // visible in the image.
    m_window->setAutoFillBackground(true);
    QPalette palette = m_window->palette();
    palette.setColor(QPalette::Window, qn::colorWithHexString(QStringLiteral("f7f7f7")));
    m_window->setPalette(palette);
    // Stacks the cells by hand: each starts where the previous one ended, and the window is
    // resized to the total height.
    int y = 0;
    QList<QNLiveMessageCell *> cells;
    for (const auto &item : items) {
        auto *cell = new QNLiveMessageCell(QString::fromLatin1(QNLiveMessageCell::kReuseIdentifier), m_window);
        cell->setObject(item);
        const int height = qRound(QNLiveMessageCell::tableView(nullptr, item));
        cell->setGeometry(0, y, 375, height);
        y += height;
        cells << cell;
    }
    m_window->resize(375, y);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    // Waits for the inline chart and the own avatar to finish loading before saving, so the
    // screenshot shows the pictures rather than empty frames.
    QTRY_VERIFY(!cells.at(0)->textContentView()->imageViews().first()->isLoading());
    QTRY_VERIFY(!cells.at(1)->avatarImageView()->isLoading());
    QCOMPARE(cells.at(0)->textContentView()->imageAttachments().first().image.size(), QSize(472, 292));
    QCOMPARE(cells.at(1)->avatarImageView()->image().size(), QSize(64, 64));
    Screenshot::save(m_window, QStringLiteral("live_message_cells"));
}

// The moc output is included because the test class with Q_OBJECT is declared in this .cpp file.
VELKO_TEST_MAIN(tst_QNLiveMessageCell)
#include "tst_qnlivemessagecell.moc"
