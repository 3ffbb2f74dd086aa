/*
 * Tests the view that lays out a rendered message body and places an image view over each image in
 * the text. It reports taps on links and images, and double-clicks on the text, to a viewing
 * delegate. Bodies go through the same rendering a feed item uses. Images are served as PNGs by a
 * local server under their own role, so loading, caching and failed loads can be observed. Each
 * test shows a fresh view at a fixed screen size, and the delegates record their reports in call
 * order. That lets the tests check which operations fire, in what order, and which are dropped
 * when a delegate leaves an operation out.
 */
#include "live/QNAttributedTextContentView.h"
#include "live/QNTextViewingDelegate.h"
#include "live/model/QNLiveMessageItem.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Images.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/RichTextView.h"
#include "support/StandInEnvironment.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QtTest>

namespace {

// Server role the test images are served under, and whose request counts the tests read.
const QString kImageRole = QStringLiteral("image");

// Encodes a solid-colour ARGB image as PNG bytes in memory. The tests later read back its size and
// pixel (0,0) to check that the served image arrived unchanged.
QByteArray png(const QColor &color, const QSize &size)
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The feed's rendering of a message body.
AttributedString render(const QString &html)
{
    QNLiveMessageItem item;
    item.setContent(html);
    return item.attributedContentWithOptions();
}

// Implements all three delegate operations and records, for each call, the view that sent it and a
// report tag. Link calls also keep their attributes and image calls their ImageView, so the order
// across operations can be checked.
class RecordingDelegate : public QObject, public QNTextViewingDelegate
{
public:
    QStringList reports;
    QList<QVariantMap> attributes;
    QList<ImageView *> imageViews;
    QList<QNAttributedTextContentView *> senders;

    void textContentView(QNAttributedTextContentView *view, const QString &viewingText) override
    {
        senders << view;
        reports << QStringLiteral("text:") + viewingText;
    }
    void textContentView(QNAttributedTextContentView *view, const QString &link, const QVariantMap &attrs) override
    {
        senders << view;
        reports << QStringLiteral("link:") + link;
        attributes << attrs;
    }
    void textContentView(QNAttributedTextContentView *view, ImageView *imageView) override
    {
        senders << view;
        reports << QStringLiteral("image");
        imageViews << imageView;
    }
};

// As the feed: links and images only.
class LinkAndImageDelegate : public QObject, public QNTextViewingDelegate
{
public:
    // Records only link and image reports. The using declaration keeps the base class's text
    // operation reachable instead of hidden by these overloads.
    QStringList reports;
    using QNTextViewingDelegate::textContentView;
    void textContentView(QNAttributedTextContentView *, const QString &link, const QVariantMap &) override
    {
        reports << QStringLiteral("link:") + link;
    }
    void textContentView(QNAttributedTextContentView *, ImageView *) override { reports << QStringLiteral("image"); }
};

// Only the link operation.
class LinkOnlyDelegate : public QObject, public QNTextViewingDelegate
{
public:
    // Records bare links, without the prefix the other delegates add. The using declaration keeps
    // the other base overloads visible.
    QStringList links;
    using QNTextViewingDelegate::textContentView;
    void textContentView(QNAttributedTextContentView *, const QString &link, const QVariantMap &) override
    {
        links << link;
    }
};

} // namespace

class tst_QNAttributedTextContentView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void cleanupTestCase();

    void linkTapReportsAbsoluteUrlAndCustomAttributes_data();
    void linkTapReportsAbsoluteUrlAndCustomAttributes();
    void linkOverTwoLinesReportsTheSameLinkFromEitherLine();
    void imageInsideLinkReportsImageThenLink();
    void missingOperationsDropTheirReports_data();
    void missingOperationsDropTheirReports();
    void goneDelegateIsNotCalled();
    void imagesLoadIntoViewsInTextOrder();
    void overlaysFollowTheWidth();
    void measuringViewLaysNothingOverTheText();

private:
    QString imageUrl(const QByteArray &path) const
    {
        // Absolute address of a path on the image-role server.
        return m_env->server().baseAddress(kImageRole) + QString::fromLatin1(path);
    }
    void serveImage(const QByteArray &path, const QColor &color, const QSize &size = QSize(300, 200))
    {
        // Scripts a PNG reply with the image/png content type. The default 300 by 200 size is what
        // imagesLoadIntoViewsInTextOrder checks the loaded image against.
        m_env->server().setReply(kImageRole, path, ScriptedReply::text(png(color, size), "image/png"));
    }
    QNAttributedTextContentView *show(const QString &html);
    void tapLink(int index = 0, int fragment = 0);
    void tapImage(int index);

    std::unique_ptr<StandInEnvironment> m_env;
    // Owned by the test. It is deleted in cleanup and whenever show() replaces it.
    QNAttributedTextContentView *m_view = nullptr;
};

void tst_QNAttributedTextContentView::initTestCase()
{
    // One environment serves every test, so image request counts add up across tests. That is why
    // measuringViewLaysNothingOverTheText takes a count before it starts.
    m_env = std::make_unique<StandInEnvironment>();
    QVERIFY(m_env->isListening());
}

void tst_QNAttributedTextContentView::init()
{
    // Each test runs at the same screen size; cleanup sets it back to 0 by 0.
    Device::setScreenSize(375, 667);
}

void tst_QNAttributedTextContentView::cleanup()
{
    delete m_view;
    m_view = nullptr;
    Device::setScreenSize(0, 0);
}

void tst_QNAttributedTextContentView::cleanupTestCase()
{
    m_env.reset();
}

QNAttributedTextContentView *tst_QNAttributedTextContentView::show(const QString &html)
{
    // Deleting the previous view first leaves exactly one view per call. If the window is never
    // exposed this returns null, which the callers' QVERIFY turns into a failure.
    delete m_view;
    m_view = new QNAttributedTextContentView;
    m_view->setEdgeInsets(QMarginsF(W(15.5), 0, W(16), 0));
    m_view->setAttributedString(render(html));
    m_view->resize(269, 400);
    m_view->show();
    if (!QTest::qWaitForWindowExposed(m_view))
        return nullptr;
    return m_view;
}

void tst_QNAttributedTextContentView::tapLink(int index, int fragment)
{
    // Clicks the centre of one rectangle of a link. A link broken over several lines has one
    // rectangle per line, and fragment picks which one.
    const QRectF rect = m_view->links().at(index).rects.at(fragment);
    QTest::mouseClick(m_view->textView(), Qt::LeftButton, {}, rect.center().toPoint());
}

void tst_QNAttributedTextContentView::tapImage(int index)
{
    // The image view's geometry is already in the text view's coordinates, since the image views
    // are its direct children.
    QTest::mouseClick(m_view->textView(), Qt::LeftButton, {}, m_view->imageViews().at(index)->geometry().center());
}

void tst_QNAttributedTextContentView::linkTapReportsAbsoluteUrlAndCustomAttributes_data()
{
    QTest::addColumn<QString>("anchor");
    QTest::addColumn<QString>("link");
    QTest::addColumn<QVariantMap>("attributes");

    // The reported link is the href with HTML entities decoded, for example &amp; becomes &, while
    // percent escapes stay as written. Every other anchor attribute, title included, arrives in
    // the map.
    QTest::newRow("stock link with its name")
        << QStringLiteral("<a href=\"http://finance.example.com/app/hq/stock/sh600000\" data-name=\"浦发银行\">浦发银行</a>")
        << QStringLiteral("http://finance.example.com/app/hq/stock/sh600000")
        << QVariantMap{{QStringLiteral("data-name"), QStringLiteral("浦发银行")}};
    QTest::newRow("escapes stay escaped")
        << QStringLiteral("<a href=\"http://finance.example.com/s?q=%E6%B5%A6&amp;x=1\" data-name=\"浦\" data-code=\"600000\">浦发</a>")
        << QStringLiteral("http://finance.example.com/s?q=%E6%B5%A6&x=1")
        << QVariantMap{{QStringLiteral("data-name"), QStringLiteral("浦")}, {QStringLiteral("data-code"), QStringLiteral("600000")}};
    QTest::newRow("no custom attributes")
        << QStringLiteral("<a href=\"https://example.com/news/1\" title=\"新闻\">新闻</a>")
        << QStringLiteral("https://example.com/news/1") << QVariantMap{{QStringLiteral("title"), QStringLiteral("新闻")}};
}

void tst_QNAttributedTextContentView::linkTapReportsAbsoluteUrlAndCustomAttributes()
{
    QFETCH(QString, anchor);
    QFETCH(QString, link);
    QFETCH(QVariantMap, attributes);

    // Text on both sides of the anchor puts the link mid-line.
    QVERIFY(show(QStringLiteral("异动：") + anchor + QStringLiteral("快速拉升")));
    RecordingDelegate delegate;
    m_view->setTextViewingDelegate(&delegate);
    QCOMPARE(m_view->links().size(), 1);
    tapLink();
    QCOMPARE(delegate.reports, QStringList{QStringLiteral("link:") + link});
    QCOMPARE(delegate.senders.first(), m_view);
    for (auto it = attributes.cbegin(); it != attributes.cend(); ++it)
        QCOMPARE(delegate.attributes.first().value(it.key()), it.value());
    // The href is reported as the link itself and never appears among the attributes.
    QVERIFY(!delegate.attributes.first().contains(QStringLiteral("href")));

    // A tap away from the link reports nothing.
    delegate.reports.clear();
    // The bottom-right corner lies away from the one-line text.
    QTest::mouseClick(m_view->textView(), Qt::LeftButton, {}, QPoint(m_view->width() - 5, m_view->height() - 5));
    QCOMPARE(delegate.reports, QStringList());
}

void tst_QNAttributedTextContentView::linkOverTwoLinesReportsTheSameLinkFromEitherLine()
{
    // The text before the link is long enough at this width for the link to wrap, giving at least
    // two rectangles. Each rectangle must report the same link and attributes.
    QVERIFY(show(QStringLiteral("今日关注一二三四五六七八九十：<a href=\"http://finance.example.com/app/hq/stock/sz000001\" "
                                "data-name=\"平安银行\">平安银行公告拟以自有资金回购公司股份，回购价格不超过十五元每股</a>。")));
    RecordingDelegate delegate;
    m_view->setTextViewingDelegate(&delegate);
    const QList<TextLink> links = m_view->links();
    QCOMPARE(links.size(), 1);
    const int fragments = int(links.first().rects.size());
    QVERIFY(fragments >= 2);
    for (int i = 0; i < fragments; ++i)
        tapLink(0, i);
    QCOMPARE(delegate.reports,
             QStringList(fragments, QStringLiteral("link:http://finance.example.com/app/hq/stock/sz000001")));
    for (const QVariantMap &attributes : std::as_const(delegate.attributes))
        QCOMPARE(attributes.value(QStringLiteral("data-name")).toString(), QStringLiteral("平安银行"));
}

void tst_QNAttributedTextContentView::imageInsideLinkReportsImageThenLink()
{
    serveImage("/in-link.png", QColor(0x2e, 0x86, 0xde));
    serveImage("/plain.png", QColor(0xe6, 0x7e, 0x22));
    // The first image sits inside a link and has no size; the second stands alone with an explicit
    // width and height.
    QVERIFY(show(QStringLiteral("<a href=\"http://finance.example.com/big\" data-name=\"大图\"><img src=\"%1\"></a>"
                                "<img src=\"%2\" width=\"120\" height=\"80\">")
                     .arg(imageUrl("/in-link.png"), imageUrl("/plain.png"))));
    RecordingDelegate delegate;
    m_view->setTextViewingDelegate(&delegate);
    const QList<ImageView *> views = m_view->imageViews();
    QCOMPARE(views.size(), 2);

    tapImage(0);
    // An image inside a link reports the image first and then the link, with the link's
    // attributes; a plain image reports only the image.
    QCOMPARE(delegate.reports, (QStringList{QStringLiteral("image"), QStringLiteral("link:http://finance.example.com/big")}));
    QCOMPARE(delegate.imageViews, QList<ImageView *>{views.at(0)});
    QCOMPARE(delegate.attributes.first().value(QStringLiteral("data-name")).toString(), QStringLiteral("大图"));

    delegate.reports.clear();
    delegate.imageViews.clear();
    tapImage(1);
    QCOMPARE(delegate.reports, QStringList{QStringLiteral("image")});
    QCOMPARE(delegate.imageViews, QList<ImageView *>{views.at(1)});
}

void tst_QNAttributedTextContentView::missingOperationsDropTheirReports_data()
{
    QTest::addColumn<QString>("delegateKind");
    QTest::addColumn<QStringList>("expected");
    const QString link = QStringLiteral("link:http://finance.example.com/app/hq/stock/sh600000");
    // All three delegates get the same image tap, link tap and double-click. Each drops the report
    // for any operation it does not override, and the order always stays image, link, text.
    QTest::newRow("all three") << QStringLiteral("all")
                               << QStringList{QStringLiteral("image"), link, QStringLiteral("text:<p>原文</p>")};
    QTest::newRow("links and images, as the feed") << QStringLiteral("feed") << QStringList{QStringLiteral("image"), link};
    QTest::newRow("links only") << QStringLiteral("link") << QStringList{link};
}

void tst_QNAttributedTextContentView::missingOperationsDropTheirReports()
{
    QFETCH(QString, delegateKind);
    QFETCH(QStringList, expected);

    serveImage("/reports.png", Qt::darkGreen);
    QVERIFY(show(QStringLiteral("<a href=\"http://finance.example.com/app/hq/stock/sh600000\" data-name=\"浦发银行\">浦发银行</a>"
                                "<br><img src=\"%1\" width=\"100\" height=\"60\"><br>双击这里")
                     .arg(imageUrl("/reports.png"))));
    // The double-click reports this HTML as given, not the rendered body.
    m_view->setViewingHTMLText(QStringLiteral("<p>原文</p>"));
    RecordingDelegate all;
    LinkAndImageDelegate feed;
    LinkOnlyDelegate linkOnly;
    if (delegateKind == QLatin1String("all"))
        m_view->setTextViewingDelegate(&all);
    else if (delegateKind == QLatin1String("feed"))
        m_view->setTextViewingDelegate(&feed);
    else
        m_view->setTextViewingDelegate(&linkOnly);

    tapImage(0);
    tapLink();
    // The double-click lands in the bottom-right corner, away from the link and the image, and is
    // what produces the text report.
    QTest::mouseDClick(m_view->textView(), Qt::LeftButton, {}, QPoint(m_view->width() - 10, m_view->height() - 10));

    // Joining all three delegates' lists works because only one of them was installed. linkOnly
    // keeps bare links, so they get their prefix here.
    QStringList reports = all.reports + feed.reports;
    for (const QString &l : std::as_const(linkOnly.links))
        reports << QStringLiteral("link:") + l;
    QCOMPARE(reports, expected);
}

void tst_QNAttributedTextContentView::goneDelegateIsNotCalled()
{
    QVERIFY(show(QStringLiteral("<a href=\"http://x.example.com/1\">链接</a>")));
    auto *delegate = new RecordingDelegate;
    m_view->setTextViewingDelegate(delegate);
    QCOMPARE(m_view->textViewingDelegate(), delegate);
    delete delegate;
    // Deleting the delegate clears the view's reference to it, so the taps and double-click that
    // follow must reach no delegate.
    QCOMPARE(m_view->textViewingDelegate(), nullptr);
    tapLink();
    QTest::mouseDClick(m_view->textView(), Qt::LeftButton, {}, QPoint(20, 8));
}

void tst_QNAttributedTextContentView::imagesLoadIntoViewsInTextOrder()
{
    serveImage("/first.png", QColor(0xc0, 0x39, 0x2b), QSize(300, 200));
    // The iframe between the images gets no image view. The second image points at a path the
    // server has no reply for, so its load fails.
    QVERIFY(show(QStringLiteral("<img src=\"%1\"> 视频 <iframe src=\"http://v.example.com/1\"></iframe> <img src=\"%2\">")
                     .arg(imageUrl("/first.png"), imageUrl("/missing.png"))));

    // Two image views for the two images, in text order; the frame gets none.
    const QList<ImageView *> views = m_view->imageViews();
    QCOMPARE(views.size(), 2);
    // The image views are the text view's direct children, in the same order as imageViews().
    QCOMPARE(m_view->textView()->findChildren<ImageView *>(Qt::FindDirectChildrenOnly), views);
    QCOMPARE(views.at(0)->imageURL(), QUrl(imageUrl("/first.png")));
    QCOMPARE(views.at(1)->imageURL(), QUrl(imageUrl("/missing.png")));
    // The first view's geometry is the first attachment's rectangle rounded to whole pixels.
    QCOMPARE(QRectF(views.at(0)->geometry()), m_view->textView()->attachmentRect(0).toRect().toRectF());
    // An image with no width or height is sized to the item's maximum image width, within one
    // pixel of rounding.
    QVERIFY(std::abs(views.at(0)->width() - QNLiveMessageItem::maximumImageSize().width()) <= 1);
    QCOMPARE(views.at(0)->contentMode(), ImageView::ScaleToFill);

    // Waits until both loads have finished, whether they succeeded or failed.
    QTRY_VERIFY(!views.at(0)->isLoading() && !views.at(1)->isLoading());
    const QList<TextAttachment> attachments = m_view->imageAttachments();
    QCOMPARE(attachments.size(), 2);
    QCOMPARE(attachments.at(0).source, QUrl(imageUrl("/first.png")));
    QCOMPARE(attachments.at(0).image.size(), QSize(300, 200));
    QCOMPARE(attachments.at(0).image.pixelColor(0, 0), QColor(0xc0, 0x39, 0x2b));
    QCOMPARE(views.at(0)->image().size(), QSize(300, 200));
    // A failed load keeps the placeholder and leaves the attachment without an image.
    QCOMPARE(attachments.at(1).source, QUrl(imageUrl("/missing.png")));
    QVERIFY(attachments.at(1).image.isNull());
    QCOMPARE(Images::nameOf(views.at(1)->image()), QStringLiteral("live_image_placeholder"));

    // A new text brings new views; the old ones are gone.
    m_view->setAttributedString(render(QStringLiteral("<img src=\"%1\">").arg(imageUrl("/first.png"))));
    QCOMPARE(m_view->imageViews().size(), 1);
    QCOMPARE(m_view->textView()->findChildren<ImageView *>().size(), 1);
    // Already in the cache: there at once.
    QCOMPARE(m_view->imageAttachments().first().image.size(), QSize(300, 200));
    // An empty string removes every image view and attachment.
    m_view->setAttributedString(AttributedString());
    QVERIFY(m_view->imageViews().isEmpty());
    QVERIFY(m_view->imageAttachments().isEmpty());
}

void tst_QNAttributedTextContentView::overlaysFollowTheWidth()
{
    serveImage("/follow.png", Qt::gray, QSize(100, 60));
    // The long text before the image wraps differently when the width changes, so narrowing the
    // view moves the image.
    QVERIFY(show(QStringLiteral("这是一段比较长的文字，用来在图片之前占据几行的位置，让换行随宽度变化。<img src=\"%1\" width=\"100\" height=\"60\">")
                     .arg(imageUrl("/follow.png"))));
    ImageView *image = m_view->imageViews().first();
    const QRect wide = image->geometry();
    m_view->resize(160, 400);
    // After the resize the view already sits on the attachment's new rectangle, with no further
    // call needed.
    QCOMPARE(image->geometry(), m_view->textView()->attachmentRect(0).toRect());
    QVERIFY(image->geometry() != wide);
}

void tst_QNAttributedTextContentView::measuringViewLaysNothingOverTheText()
{
    const qsizetype before = m_env->server().requests(kImageRole).size();
    // A view built with only a geometry creates no image views and fetches no image, yet
    // sizeThatFits still makes room for the image.
    QNAttributedTextContentView measuring(QRect(0, 0, 200, 40));
    QCOMPARE(measuring.geometry(), QRect(0, 0, 200, 40));
    measuring.setEdgeInsets(QMarginsF(8, 8, 8, 8));
    measuring.setAttributedString(render(QStringLiteral("问题<img src=\"%1\" width=\"60\" height=\"40\">").arg(imageUrl("/measure.png"))));
    QVERIFY(measuring.imageViews().isEmpty());
    // 40 for the image's height plus the top and bottom insets of 8 each gives at least 56.
    QVERIFY(measuring.sizeThatFits(200).height() >= 40 + 16);
    // The image request count is the same as before this view existed, so no image was fetched.
    QCOMPARE(m_env->server().requests(kImageRole).size(), before);
}

VELKO_TEST_MAIN(tst_QNAttributedTextContentView)
#include "tst_qnattributedtextcontentview.moc"
