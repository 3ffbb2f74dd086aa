/*
 * Tests QNStampInfoView, a widget that stacks a caption label over a figure label. The first test
 * checks that the caption shows text literally, with a fixed colour and centring, and that the
 * figure label keeps its own base size and colour while holding whatever attributed string
 * setContent receives. The second test shows the widget and checks the layout: both labels span
 * the full width, the caption's height is its fitted height, the figure starts on the row below
 * the caption, and a resize re-lays them at once.
 */
#include "market/QNStampInfoView.h"
#include "platform/ui/Label.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNStampInfoView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void captionAndFigure();
    void layout();
};

void tst_QNStampInfoView::captionAndFigure()
{
    QNStampInfoView stamp;
    // The same 125 by 52 size as the layout test, set before any text is given.
    stamp.resize(125, 52);
    QCOMPARE(stamp.titleLabel()->parentWidget(), &stamp);
    stamp.setTitle(QStringLiteral("<b>今开</b>"));
    // A title is plain text, never markup.
    QCOMPARE(stamp.titleLabel()->textFormat(), Qt::PlainText);
    // The tags are still in the text, so nothing stripped or rendered them.
    QCOMPARE(stamp.titleLabel()->text(), QStringLiteral("<b>今开</b>"));
    QCOMPARE(stamp.titleLabel()->textColor(), QColor(QStringLiteral("#626262")));
    QCOMPARE(stamp.titleLabel()->textAlignment(), Qt::AlignCenter);
    // The figure's label has its own base look under the content's attributes.
    QCOMPARE(stamp.contentLabel()->font().pixelSize(), 15);
    QCOMPARE(stamp.contentLabel()->textColor(), QColor(QStringLiteral("#353535")));
    const AttributedString content(QStringLiteral("16.25"), TextStyle());
    stamp.setContent(content);
    // The getter and the figure label both compare equal to the string that was set.
    QCOMPARE(stamp.content(), content);
    QCOMPARE(stamp.contentLabel()->attributedText(), content);
}

void tst_QNStampInfoView::layout()
{
    QNStampInfoView stamp;
    stamp.resize(125, 52);
    stamp.show();
    // Geometry is checked only once the window is exposed, so it reflects a real showing.
    QVERIFY(QTest::qWaitForWindowExposed(&stamp));
    stamp.setTitle(QStringLiteral("成交量(手)"));
    stamp.setContent(AttributedString(QStringLiteral("12345")));
    // The caption 10 points down, the figure right under it, both full width.
    QCOMPARE(stamp.titleLabel()->geometry().top(), 10);
    QCOMPARE(stamp.titleLabel()->width(), 125);
    // The caption's height is what the label says fits in the full 125-point width, not a fixed
    // number.
    QCOMPARE(stamp.titleLabel()->height(), stamp.titleLabel()->sizeThatFits(125).height());
    // QRect::bottom() is the last row inside the rectangle, so +1 is the first row below the
    // caption.
    QCOMPARE(stamp.contentLabel()->geometry().top(), stamp.titleLabel()->geometry().bottom() + 1);
    QCOMPARE(stamp.contentLabel()->width(), 125);
    stamp.resize(200, 60);
    // Checked straight after resize without waiting, so the relayout must happen synchronously.
    QCOMPARE(stamp.contentLabel()->width(), 200);
}

VELKO_TEST_MAIN(tst_QNStampInfoView)
#include "tst_qnstampinfoview.moc"
