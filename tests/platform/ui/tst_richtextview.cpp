/*
 * Tests RichTextView, which lays out an AttributedString built from HTML inside edge insets and
 * turns mouse presses on links and images into signals. Each test builds its text with the build
 * helper and sets it on a fresh 268-wide view. It then either measures the text against a bare
 * RichTextLayout, or clicks at the rects the view itself reports through links() and
 * attachmentRect() while watching linkTapped, attachmentTapped and doubleTapped.
 */
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "platform/ui/RichTextView.h"
#include "support/TestMain.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

AttributedString build(const QByteArray &html)
{
    HTMLAttributedStringOptions options;
    // Images larger than 236x146 are scaled down by the builder.
    options.maximumImageSize = QSizeF(236, 146);
    return HTMLAttributedStringBuilder(options).build(html);
}

} // namespace

class tst_RichTextView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void sizeIncludesInsets();
    void tapOnLinkReportsTargetAndAttributes();
    void tapOnImageInsideLinkReportsImageThenLink();
    void tapBesideTextReportsNothing();
    void releaseAwayFromThePressedLinkIsNoTap();
    void pressedLinkIsHighlightedUntilRelease();
    void nearMissWithinTouchAreaHitsSmallLink();
    void doubleTap();

private:
    RichTextView *m_view = nullptr;
};

void tst_RichTextView::init()
{
    m_view = new RichTextView;
    // Left 15.5, top 4, right 16, bottom 6: the horizontal insets total 31.5 and the vertical ones
    // 10.
    m_view->setEdgeInsets(QMarginsF(15.5, 4, 16, 6));
    m_view->resize(268, 300);
    m_view->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_view));
}

void tst_RichTextView::cleanup()
{
    delete m_view;
    m_view = nullptr;
}

void tst_RichTextView::sizeIncludesInsets()
{
    const AttributedString text = build("浦发银行今日早盘快速拉升，盘中一度触及涨停，成交额明显放大。");
    m_view->setAttributedString(text);
    RichTextLayout bare(text);
    // The layout is given the width left inside the insets: 268 - 15.5 - 16 = 236.5.
    const QSizeF inner = bare.sizeThatFits(268 - 15.5 - 16);
    const QSizeF outer = m_view->sizeThatFits(268);
    QCOMPARE(outer.height(), inner.height() + 10);
    QCOMPARE(outer.width(), inner.width() + 31.5);
    // heightForWidth rounds the fractional height up to whole pixels.
    QCOMPARE(m_view->heightForWidth(268), int(std::ceil(inner.height() + 10)));
    // Measuring at another width leaves the shown layout alone.
    m_view->sizeThatFits(100);
    // After measuring at width 100, measuring at 268 again must give the same size as before.
    QCOMPARE(m_view->sizeThatFits(268), outer);
}

void tst_RichTextView::tapOnLinkReportsTargetAndAttributes()
{
    m_view->setAttributedString(build("看好 <a href=\"stock://sh600000\" data-name=\"浦发银行\">浦发银行(600000)</a> 后市"));
    QSignalSpy links(m_view, &RichTextView::linkTapped);
    QSignalSpy images(m_view, &RichTextView::attachmentTapped);
    const QList<TextLink> all = m_view->links();
    QCOMPARE(all.size(), 1);
    const QRectF rect = all.first().rects.first();
    QVERIFY(rect.left() >= 15.5 && rect.top() >= 4);   // widget coordinates, inside the insets

    QTest::mouseClick(m_view, Qt::LeftButton, {}, rect.center().toPoint());
    QCOMPARE(links.size(), 1);
    // linkTapped carries the URL, the link's extra HTML attributes as a map, and the id that
    // links() reported.
    QCOMPARE(links.first().at(0).toUrl(), QUrl(QStringLiteral("stock://sh600000")));
    QCOMPARE(links.first().at(1).toMap().value(QStringLiteral("data-name")).toString(), QStringLiteral("浦发银行"));
    QCOMPARE(links.first().at(2).toInt(), all.first().id);
    QCOMPARE(images.size(), 0);
}

void tst_RichTextView::tapOnImageInsideLinkReportsImageThenLink()
{
    m_view->setAttributedString(build("图<a href=\"http://x/big\" data-name=\"n\"><img src=\"http://x/s.png\" width=\"100\" height=\"60\"></a>"
                                      "<img src=\"http://x/plain.png\" width=\"50\" height=\"50\">"));
    QStringList order;
    // Both signals append to one list, so the order in which they are emitted is checked.
    connect(m_view, &RichTextView::attachmentTapped, this, [&](int i) { order << QStringLiteral("image %1").arg(i); });
    connect(m_view, &RichTextView::linkTapped, this,
            [&](const QUrl &url, const QVariantMap &attributes) {
                order << QStringLiteral("link %1 %2").arg(url.toString(), attributes.value(QStringLiteral("data-name")).toString());
            });
    QTest::mouseClick(m_view, Qt::LeftButton, {}, m_view->attachmentRect(0).center().toPoint());
    // An image inside a link reports itself and then the link; an image outside any link reports
    // only itself.
    QCOMPARE(order, (QStringList{QStringLiteral("image 0"), QStringLiteral("link http://x/big n")}));
    order.clear();
    QTest::mouseClick(m_view, Qt::LeftButton, {}, m_view->attachmentRect(1).center().toPoint());
    QCOMPARE(order, QStringList{QStringLiteral("image 1")});
}

void tst_RichTextView::tapBesideTextReportsNothing()
{
    m_view->setAttributedString(build("<a href=\"s://1\">链接</a>"));
    QSignalSpy links(m_view, &RichTextView::linkTapped);
    // (250, 250) is far below the single short line, and (200, 10) is to the right of the short
    // link text.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(250, 250));
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(200, 10));
    QCOMPARE(links.size(), 0);
}

void tst_RichTextView::releaseAwayFromThePressedLinkIsNoTap()
{
    // The breaks put the two links on separate lines, so the release point lies on the other link.
    m_view->setAttributedString(build("<a href=\"s://1\">第一个链接</a><br><br><br><a href=\"s://2\">第二个链接</a>"));
    QSignalSpy links(m_view, &RichTextView::linkTapped);
    const QList<TextLink> all = m_view->links();
    QCOMPARE(all.size(), 2);
    QTest::mousePress(m_view, Qt::LeftButton, {}, all.at(0).rects.first().center().toPoint());
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, all.at(1).rects.first().center().toPoint());
    QCOMPARE(links.size(), 0);
}

void tst_RichTextView::pressedLinkIsHighlightedUntilRelease()
{
    m_view->setAttributedString(build("<a href=\"s://1\">链接</a>"));
    const TextLink link = m_view->links().first();
    QTest::mousePress(m_view, Qt::LeftButton, {}, link.rects.first().center().toPoint());
    QCOMPARE(m_view->highlightedLinkId(), link.id);
    QTest::mouseRelease(m_view, Qt::LeftButton, {}, link.rects.first().center().toPoint());
    // Id 0 means that no link is highlighted.
    QCOMPARE(m_view->highlightedLinkId(), 0);
}

void tst_RichTextView::nearMissWithinTouchAreaHitsSmallLink()
{
    m_view->setAttributedString(build("<span style=\"font-size:8px\">小 <a href=\"s://tiny\">x</a></span>"));
    QSignalSpy links(m_view, &RichTextView::linkTapped);
    const QRectF rect = m_view->links().first().rects.first();
    // The 8px font keeps the link under 20 high, so a hit below it has to come from a touch area
    // larger than the glyphs.
    QVERIFY(rect.height() < 20);
    // 4 below the link's bottom edge still counts as a tap on it.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(int(rect.center().x()), int(rect.bottom() + 4)));
    QCOMPARE(links.size(), 1);
    // 20 below the bottom edge is outside the touch area, so the count stays 1.
    QTest::mouseClick(m_view, Qt::LeftButton, {}, QPoint(int(rect.center().x()), int(rect.bottom() + 20)));
    QCOMPARE(links.size(), 1);
}

void tst_RichTextView::doubleTap()
{
    m_view->setAttributedString(build("文字"));
    QSignalSpy spy(m_view, &RichTextView::doubleTapped);
    QTest::mouseDClick(m_view, Qt::LeftButton, {}, QPoint(30, 10));
    QCOMPARE(spy.size(), 1);
}

VELKO_TEST_MAIN(tst_RichTextView)
#include "tst_richtextview.moc"
