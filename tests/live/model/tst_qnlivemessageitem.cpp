/*
 * Checks how a live message record is read from a reply object and how it renders its HTML
 * content. The author rows fix how the editor field decides the author id, whether the message is
 * the user's own, and the name, icon, bubble and kind that follow from it; the editor may come as
 * a number, as text, as null, as junk or beyond 64 bits. The field rows do the same for id,
 * content, publish time and timestamp. The rendering tests build items with itemWithContent and
 * read back the runs and attachments of attributedContentWithOptions. Image sizes and the default
 * font size depend on the screen size set through Device, which cleanup resets after every test.
 */
#include "core/foundation/FontHelpers.h"
#include "core/foundation/QNSharedInstanceManager.h"
#include "live/model/QNLiveMessageItem.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "support/TestMain.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

namespace {

// Parses the text and returns the document's object; text that holds no object gives an empty one,
// as Qt's document does.
QJsonObject object(const char *json)
{
    return QJsonDocument::fromJson(json).object();
}

// An item with content only, marked as an editor's message, so rendering runs on a message that is
// not the user's own.
std::shared_ptr<QNLiveMessageItem> itemWithContent(const QString &html)
{
    auto item = std::make_shared<QNLiveMessageItem>();
    item->setContent(html);
    item->setAuthorId(QNLiveMessageItem::AuthorBreakingNews);
    return item;
}

} // namespace

// Each slot is one test; a slot ending in _data supplies the rows for the slot of the same name.
class tst_QNLiveMessageItem : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void author_data();
    void author();
    void fields_data();
    void fields();
    void createdTime_data();
    void createdTime();
    void description();
    void localQuestionIsDatedNow();

    void plainTextTakesTheFeedsLook();
    void htmlFontsGiveWayToTheSingleLightFont();
    void imagesWithoutSizeTakeTheLargestSize_data();
    void imagesWithoutSizeTakeTheLargestSize();
    void sizesFromTheHtmlStay();
    void framesWithoutSizeGetADisplaySizeOnly();
    void stockLinkKeepsItsLookAndName();
    void markIsBlue();
    void absentContentRendersEmpty_data();
    void absentContentRendersEmpty();
    void callerOptionsReplaceOnlyTheirDefault();
    void defaultFontSizeFollowsScreenWidth();
};

void tst_QNLiveMessageItem::cleanup()
{
    // Resets the screen size after each test, so a size set for the image rows does not carry into
    // the next test; defaultFontSizeFollowsScreenWidth expects the 16-point default from this
    // reset state.
    Device::setScreenSize(0, 0);
}

void tst_QNLiveMessageItem::author_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<quint64>("authorId");
    QTest::addColumn<bool>("isMine");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("icon");
    QTest::addColumn<QString>("bubble");

    // An editor's message takes the incoming bubble and the user's own message takes the outgoing
    // one.
    const QString in = QStringLiteral("live_message_bubble_incoming");
    const QString out = QStringLiteral("live_message_bubble_outgoing");
    QTest::newRow("editor 1 as number") << QByteArray(R"({"editor":1})") << quint64(1) << false
                                        << QStringLiteral("突发君") << QStringLiteral("emergency_boy") << in;
    QTest::newRow("editor 2 as text") << QByteArray(R"({"editor":"2"})") << quint64(2) << false
                                      << QStringLiteral("异动君") << QStringLiteral("changes_boy") << in;
    QTest::newRow("editor 1 as text with blanks") << QByteArray(R"({"editor":" 1"})") << quint64(1) << false
                                                  << QStringLiteral("突发君") << QStringLiteral("emergency_boy") << in;
    // A missing, null, zero, junk-text or array editor all read as 0: the user's own message,
    // named "Me", with no icon.
    QTest::newRow("editor missing: the user's own") << QByteArray(R"({"nid":"5"})") << quint64(0) << true
                                                    << QStringLiteral("Me") << QString() << out;
    QTest::newRow("editor null") << QByteArray(R"({"editor":null})") << quint64(0) << true << QStringLiteral("Me")
                                 << QString() << out;
    QTest::newRow("editor 0") << QByteArray(R"({"editor":0})") << quint64(0) << true << QStringLiteral("Me")
                              << QString() << out;
    // An id with no known editor stays 7 yet counts as the user's own; its name is a null string,
    // which author() checks apart from an empty one.
    QTest::newRow("unknown editor 7: own bubble, no name") << QByteArray(R"({"editor":7})") << quint64(7) << true
                                                           << QString() << QString() << out;
    QTest::newRow("editor as junk text") << QByteArray(R"({"editor":"abc"})") << quint64(0) << true
                                         << QStringLiteral("Me") << QString() << out;
    QTest::newRow("editor as array") << QByteArray(R"({"editor":[1]})") << quint64(0) << true << QStringLiteral("Me")
                                     << QString() << out;
    // Beyond 64 bits the value reads as missing: the user's own, never a wrapped id.
    QTest::newRow("editor 1e30") << QByteArray(R"({"editor":1e30})") << quint64(0) << true << QStringLiteral("Me")
                                 << QString() << out;
    // The negative side behaves alike: -1e30 reads as missing and never becomes some other id.
    QTest::newRow("editor -1e30") << QByteArray(R"({"editor":-1e30})") << quint64(0) << true << QStringLiteral("Me")
                                  << QString() << out;
    // As text, 2^64 + 1 does not fit in 64 bits either, so it too reads as missing.
    QTest::newRow("editor 2^64 + 1 as text") << QByteArray(R"({"editor":"18446744073709551617"})") << quint64(0)
                                             << true << QStringLiteral("Me") << QString() << out;
    // A fraction is cut toward zero: 1.9 gives editor 1, with that editor's name and icon.
    QTest::newRow("editor 1.9 truncates") << QByteArray(R"({"editor":1.9})") << quint64(1) << false
                                          << QStringLiteral("突发君") << QStringLiteral("emergency_boy") << in;
}

void tst_QNLiveMessageItem::author()
{
    QFETCH(QByteArray, json);
    QFETCH(quint64, authorId);
    QFETCH(bool, isMine);
    QFETCH(QString, name);
    QFETCH(QString, icon);
    QFETCH(QString, bubble);

    const auto item = QNLiveMessageItem::messageItemWithDictionary(object(json.constData()));
    QCOMPARE(item->authorId(), authorId);
    QCOMPARE(item->isMine(), isMine);
    QCOMPARE(item->authorName(), name);
    // QString's == holds a null string equal to an empty one, so nullness is compared on its own.
    QCOMPARE(item->authorName().isNull(), name.isNull());
    QCOMPARE(item->iconImageName(), icon);
    QCOMPARE(item->bubbleImageName(), bubble);
    // The kind follows isMine alone: "2" for the user's own, "1" otherwise.
    QCOMPARE(item->messageKind(), isMine ? QStringLiteral("2") : QStringLiteral("1"));
}

void tst_QNLiveMessageItem::fields_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::addColumn<QString>("messageId");
    QTest::addColumn<QString>("content");
    QTest::addColumn<QString>("publishTime");
    QTest::addColumn<double>("timestamp");

    QTest::newRow("all as text") << QByteArray(R"({"nid":"1024","content":"<p>x</p>","pub_time":"2016-07-22 09:30:15","time":"1469150415.5"})")
                                 << QStringLiteral("1024") << QStringLiteral("<p>x</p>")
                                 << QStringLiteral("2016-07-22 09:30:15") << 1469150415.5;
    // 2^53 + 1 cannot be held exactly in a double, so the expected text shows the id is read as an
    // integer and not through a double.
    QTest::newRow("numbers: id exact beyond 2^53") << QByteArray(R"({"nid":9007199254740993,"time":1469150415})")
                                                   << QStringLiteral("9007199254740993") << QString() << QString()
                                                   << 1469150415.0;
    // Only the leading number of the text counts: "12.5s" gives 12.5.
    QTest::newRow("time with trailing junk") << QByteArray(R"({"time":"12.5s"})") << QString() << QString() << QString()
                                             << 12.5;
    // Although 1e300 is a finite double, the item rejects it and the timestamp stays 0.
    QTest::newRow("time 1e300 reads as missing") << QByteArray(R"({"time":1e300})") << QString() << QString()
                                                 << QString() << 0.0;
    // A leading number that is too large is rejected in text with trailing junk as well.
    QTest::newRow("time text 4.5e17s reads as missing") << QByteArray(R"({"time":"4.5e17s"})") << QString()
                                                        << QString() << QString() << 0.0;
    // Text that overflows a double, such as 1e999, also gives 0.
    QTest::newRow("time text 1e999 reads as missing") << QByteArray(R"({"time":"1e999"})") << QString() << QString()
                                                      << QString() << 0.0;
    QTest::newRow("time missing") << QByteArray(R"({"nid":"1"})") << QStringLiteral("1") << QString() << QString() << 0.0;
    // A null id and an array content both read as absent: null strings, not empty ones.
    QTest::newRow("null id, array content: absent") << QByteArray(R"({"nid":null,"content":["a"]})") << QString()
                                                    << QString() << QString() << 0.0;
    QTest::newRow("empty object") << QByteArray("{}") << QString() << QString() << QString() << 0.0;
}

void tst_QNLiveMessageItem::fields()
{
    QFETCH(QByteArray, json);
    QFETCH(QString, messageId);
    QFETCH(QString, content);
    QFETCH(QString, publishTime);
    QFETCH(double, timestamp);

    const auto item = QNLiveMessageItem::messageItemWithDictionary(object(json.constData()));
    QCOMPARE(item->messageId(), messageId);
    // Checked for nullness too, since QCOMPARE holds a null and an empty QString equal.
    QCOMPARE(item->messageId().isNull(), messageId.isNull());
    QCOMPARE(item->content(), content);
    QCOMPARE(item->publishTime(), publishTime);
    QCOMPARE(item->timestamp(), timestamp);
}

void tst_QNLiveMessageItem::createdTime_data()
{
    QTest::addColumn<QString>("publishTime");
    QTest::addColumn<QString>("expected");

    // Every row fits one rule: keep what follows the blank and drop the part after its last colon,
    // so "09:30:15" gives "09:30".
    QTest::newRow("date and time with seconds") << QStringLiteral("2016-07-22 09:30:15") << QStringLiteral("09:30");
    // Without a blank there is nothing to cut and the text comes back whole.
    QTest::newRow("no blank: as it is") << QStringLiteral("09:30:15") << QStringLiteral("09:30:15");
    // By the same rule "09:30" loses its minutes and gives "09".
    QTest::newRow("no seconds: the minutes go") << QStringLiteral("2016-07-22 09:30") << QStringLiteral("09");
    // A trailing colon leaves an empty last part, so "09:30:" gives "09:30";
    // localQuestionWithContent writes its publish time in this form.
    QTest::newRow("local question form") << QStringLiteral("2016-07-22 09:30:") << QStringLiteral("09:30");
    // With no publish time createdTime is a null string, which the test checks as well.
    QTest::newRow("no publish time") << QString() << QString();
}

void tst_QNLiveMessageItem::createdTime()
{
    QFETCH(QString, publishTime);
    QFETCH(QString, expected);
    QNLiveMessageItem item;
    item.setPublishTime(publishTime);
    QCOMPARE(item.createdTime(), expected);
    QCOMPARE(item.createdTime().isNull(), expected.isNull());
}

void tst_QNLiveMessageItem::description()
{
    const auto item = QNLiveMessageItem::messageItemWithDictionary(
        object(R"({"nid":"7","content":"hi","pub_time":"2016-07-22 09:30:15","editor":2,"time":1.5})"));
    const QString text = item->description();
    // The middle holds the object's address, which differs from run to run, so only the start and
    // the end are compared.
    QVERIFY2(text.startsWith(QLatin1String("<QNLiveMessageItem:0x")), qPrintable(text));
    // The labels, including the spelling "pushlishTime", are compared literally; the timestamp
    // prints with six decimals, so 1.5 shows as "1.500000".
    QVERIFY2(text.endsWith(QLatin1String(" nid = 7, pushlishTime = 2016-07-22 09:30:15, timestamp = 1.500000, "
                                         "authorId = 2, content = hi>")),
             qPrintable(text));
}

void tst_QNLiveMessageItem::localQuestionIsDatedNow()
{
    // Another screen leaves its own format on the shared formatter.
    QNSharedInstanceManager::sharedDateFormatter().setDateFormat(QStringLiteral("HH:mm"));
    // A fixed local time, so the expected publish time and timestamp can be written out.
    const QDateTime now(QDate(2016, 7, 22), QTime(9, 30, 15));
    const auto item = QNLiveMessageItem::localQuestionWithContent(QStringLiteral("<p>问</p>"), now);
    QCOMPARE(item->timestamp(), double(now.toSecsSinceEpoch()));
    // The publish time is built from the given time, ending in a colon, whatever format the shared
    // formatter was left with above.
    QCOMPARE(item->publishTime(), QStringLiteral("2016-07-22 09:30:"));
    QCOMPARE(item->createdTime(), QStringLiteral("09:30"));
    QVERIFY(item->isMine());
    // A local question has an empty id, as the server has not yet given it one.
    QVERIFY(item->messageId().isEmpty());
    QCOMPARE(item->content(), QStringLiteral("<p>问</p>"));

    const auto current = QNLiveMessageItem::localQuestionWithContent(QStringLiteral("q"));
    // Without a time argument the current time is used; an hour of slack keeps the check
    // independent of the exact second.
    QVERIFY(qAbs(current->timestamp() - QDateTime::currentSecsSinceEpoch()) < 3600);
}

void tst_QNLiveMessageItem::plainTextTakesTheFeedsLook()
{
    const AttributedString text = itemWithContent(QStringLiteral("沪指午后拉升"))->attributedContentWithOptions();
    QCOMPARE(text.text(), QStringLiteral("沪指午后拉升"));
    // Reference font for every run: the light font at 16 points, the default size at the reset
    // screen size.
    const QFont light = qn::pingFangSCLightOrSystemFontOfSize(16);
    QVERIFY(!text.runs().isEmpty());
    for (const TextRun &run : text.runs()) {
        QCOMPARE(run.style.fontFamily, light.family());
        QCOMPARE(run.style.fontSize, 16.0);
        QCOMPARE(run.style.fontWeight, light.weight());
        QCOMPARE(run.style.alignment, Qt::Alignment(Qt::AlignJustify));
        // The line height is pinned: minimum, maximum and spacing all equal H(20).
        QCOMPARE(run.style.minimumLineHeight, H(20));
        QCOMPARE(run.style.maximumLineHeight, H(20));
        QCOMPARE(run.style.lineSpacing, H(20));
        QCOMPARE(run.style.color, QColor(Qt::black));
    }
}

void tst_QNLiveMessageItem::htmlFontsGiveWayToTheSingleLightFont()
{
    // A heading, centring, bold, an inline 30px size and italics all give way: every run keeps
    // size 16, the light weight, no italics and justified alignment.
    const AttributedString text = itemWithContent(
        QStringLiteral("<h1 style=\"text-align:center\">大标题</h1><p><b style=\"font-size:30px\">粗</b><i>斜</i>正</p>"))
                                      ->attributedContentWithOptions();
    // The tags go but the paragraph's text stays together, so the three characters follow one
    // another.
    QVERIFY(text.text().contains(QStringLiteral("粗斜正")));
    const QFont light = qn::pingFangSCLightOrSystemFontOfSize(16);
    for (const TextRun &run : text.runs()) {
        QCOMPARE(run.style.fontSize, 16.0);
        QCOMPARE(run.style.fontWeight, light.weight());
        QCOMPARE(run.style.italic, false);
        QCOMPARE(run.style.alignment, Qt::Alignment(Qt::AlignJustify));
        QCOMPARE(run.style.minimumLineHeight, H(20));
        QCOMPARE(run.style.maximumLineHeight, H(20));
    }
}

void tst_QNLiveMessageItem::imagesWithoutSizeTakeTheLargestSize_data()
{
    QTest::addColumn<double>("screenWidth");
    QTest::addColumn<double>("screenHeight");
    QTest::addColumn<double>("width");

    // Each row sets a screen size and the width an image without its own size then takes; a size
    // not in the table falls back to 240.
    QTest::newRow("667 points tall") << 375.0 << 667.0 << 236.0;
    QTest::newRow("480 points tall") << 320.0 << 480.0 << 202.0;
    QTest::newRow("568 points tall") << 320.0 << 568.0 << 202.0;
    QTest::newRow("736 points tall") << 414.0 << 736.0 << 260.0;
    QTest::newRow("another size") << 768.0 << 1024.0 << 240.0;
}

void tst_QNLiveMessageItem::imagesWithoutSizeTakeTheLargestSize()
{
    QFETCH(double, screenWidth);
    QFETCH(double, screenHeight);
    QFETCH(double, width);
    // Set before rendering, since the largest image size is read from the current screen.
    Device::setScreenSize(screenWidth, screenHeight);

    const AttributedString text =
        itemWithContent(QStringLiteral("图<img src=\"http://127.0.0.1/chart.png\">"))->attributedContentWithOptions();
    QCOMPARE(text.attachments().size(), 1);
    // The height is the width times a fixed factor, so 236 points wide gives about 145.8 tall.
    const QSizeF expected(width, width * 0.6179999709129333);
    QCOMPARE(text.attachments().first().displaySize, expected);
    // Display and intrinsic size both take that largest size.
    QCOMPARE(text.attachments().first().intrinsicSize, expected);
    // maximumImageSize reads the same current screen, so it agrees with what the rendering used.
    QCOMPARE(QNLiveMessageItem::maximumImageSize(), expected);
}

void tst_QNLiveMessageItem::sizesFromTheHtmlStay()
{
    const AttributedString text =
        itemWithContent(QStringLiteral("<img src=\"http://127.0.0.1/a.png\" width=\"100\" height=\"50\">"))
            ->attributedContentWithOptions();
    QCOMPARE(text.attachments().size(), 1);
    // Width and height given in the HTML are kept as both display and intrinsic size instead of
    // the largest size.
    QCOMPARE(text.attachments().first().displaySize, QSizeF(100, 50));
    QCOMPARE(text.attachments().first().intrinsicSize, QSizeF(100, 50));
}

void tst_QNLiveMessageItem::framesWithoutSizeGetADisplaySizeOnly()
{
    const AttributedString text =
        itemWithContent(QStringLiteral("<iframe src=\"http://127.0.0.1/video\"></iframe>"))->attributedContentWithOptions();
    QCOMPARE(text.attachments().size(), 1);
    const TextAttachment &frame = text.attachments().first();
    // An iframe becomes an attachment that is not an image.
    QVERIFY(!frame.isImage());
    QCOMPARE(frame.displaySize, QNLiveMessageItem::maximumImageSize());
    // It gets the largest size as display size only; its intrinsic size stays something else.
    QVERIFY(frame.intrinsicSize != QNLiveMessageItem::maximumImageSize());
}

void tst_QNLiveMessageItem::stockLinkKeepsItsLookAndName()
{
    const AttributedString text =
        itemWithContent(QStringLiteral("<a href=\"http://m.example.com/app/hq/stock/sh600000\" data-name=\"浦发银行\">浦发银行</a>涨停"))
            ->attributedContentWithOptions();
    // The anchor's text stays in the string while the tags go, so the name takes characters 0 to 3
    // and the plain text follows.
    QCOMPARE(text.text(), QStringLiteral("浦发银行涨停"));
    const TextRun *link = text.runAt(0);
    QVERIFY(link);
    QVERIFY(link->style.isLink());
    QCOMPARE(link->style.link, QUrl(QStringLiteral("http://m.example.com/app/hq/stock/sh600000")));
    // The link keeps its look: the colour (0x1e, 0x90, 0xff), no underline, a red highlight, and
    // its data-name attribute among the run's HTML attributes.
    QCOMPARE(link->style.color, QColor(0x1e, 0x90, 0xff));
    QCOMPARE(link->style.underline, false);
    QCOMPARE(link->style.linkHighlightColor, QColor(Qt::red));
    QCOMPARE(link->style.htmlAttributes.value(QStringLiteral("data-name")).toString(), QStringLiteral("浦发银行"));
    // Index 4 is the first character after the four-character name, outside the link, so it is
    // plain black text.
    const TextRun *plain = text.runAt(4);
    QVERIFY(plain);
    QVERIFY(!plain->style.isLink());
    QCOMPARE(plain->style.color, QColor(Qt::black));
}

void tst_QNLiveMessageItem::markIsBlue()
{
    const AttributedString text = itemWithContent(QStringLiteral("a<mark>b</mark>c"))->attributedContentWithOptions();
    QCOMPARE(text.text(), QStringLiteral("abc"));
    // Index 1 is the marked "b"; the text around it stays black.
    QCOMPARE(text.runAt(1)->style.color, QColor(Qt::blue));
    QCOMPARE(text.runAt(0)->style.color, QColor(Qt::black));
}

// Missing, null and empty content each render as an empty string.
void tst_QNLiveMessageItem::absentContentRendersEmpty_data()
{
    QTest::addColumn<QByteArray>("json");
    QTest::newRow("content missing") << QByteArray(R"({"editor":1})");
    QTest::newRow("content null") << QByteArray(R"({"editor":1,"content":null})");
    QTest::newRow("content empty") << QByteArray(R"({"editor":1,"content":""})");
}

void tst_QNLiveMessageItem::absentContentRendersEmpty()
{
    QFETCH(QByteArray, json);
    const auto item = QNLiveMessageItem::messageItemWithDictionary(object(json.constData()));
    QVERIFY(item->attributedContentWithOptions().isEmpty());
}

void tst_QNLiveMessageItem::callerOptionsReplaceOnlyTheirDefault()
{
    const auto item = itemWithContent(QStringLiteral("<a href=\"http://a.example/\">链</a><img src=\"http://a.example/p.png\">"));
    // The callback gets options already holding the defaults and changes only the link colour.
    const AttributedString text = item->attributedContentWithOptions(
        [](HTMLAttributedStringOptions &options) { options.linkColor = QColor(Qt::green); });
    // Index 0 is the link's text, now green instead of the default link colour.
    QCOMPARE(text.runAt(0)->style.color, QColor(Qt::green));
    // The attachment sizing stays with the other defaults.
    QCOMPARE(text.attachments().size(), 1);
    // The attachment still gets the default largest size, so the other defaults were kept.
    QCOMPARE(text.attachments().first().displaySize, QNLiveMessageItem::maximumImageSize());
}

void tst_QNLiveMessageItem::defaultFontSizeFollowsScreenWidth()
{
    // At the reset screen size the default font size is 16 points.
    QCOMPARE(QNLiveMessageItem::defaultContentOptions().defaultFontSize, 16.0);
    Device::setScreenSize(414, 736);
    // At 414 points wide it scales by 414/375: 16 × 414 / 375 = 17.664.
    QCOMPARE(QNLiveMessageItem::defaultContentOptions().defaultFontSize, 16.0 * 414 / 375);
    QCOMPARE(QNLiveMessageItem::defaultContentOptions().alignment, Qt::Alignment(Qt::AlignJustify));
    QCOMPARE(QNLiveMessageItem::defaultContentOptions().underlineLinks, false);
    // The default family comes from pingFangSCOrSystemFontFamilyName.
    QCOMPARE(QNLiveMessageItem::defaultContentOptions().defaultFontFamily, qn::pingFangSCOrSystemFontFamilyName());
}

VELKO_TEST_MAIN(tst_QNLiveMessageItem)
#include "tst_qnlivemessageitem.moc"
