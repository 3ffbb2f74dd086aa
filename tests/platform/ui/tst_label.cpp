#include "platform/ui/Label.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_Label : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void attributedTextShowsEachRunInItsStyle();
    void attributedTextIsNeverMarkup();
    void coloursSurviveAStyleSheetAbove();
};

void tst_Label::attributedTextShowsEachRunInItsStyle()
{
    QFont big;
    big.setPixelSize(30);
    big.setWeight(QFont::DemiBold);
    QFont small;
    small.setPixelSize(10);
    AttributedString text(QStringLiteral("+1.23"), TextStyle::withFont(big, QColor(0xed, 0x32, 0x32)));
    text.append(QStringLiteral("%"), TextStyle::withFont(small, QColor(0x37, 0xba, 0x4a)));

    Label label;
    label.setAttributedText(text);
    QCOMPARE(label.attributedText(), text);
    QCOMPARE(label.textFormat(), Qt::RichText);
    QVERIFY(label.text().contains(QStringLiteral("color:#ed3232")));
    QVERIFY(label.text().contains(QStringLiteral("font-size:30px")));
    QVERIFY(label.text().contains(QStringLiteral("font-weight:600")));
    QVERIFY(label.text().contains(QStringLiteral("color:#37ba4a")));

    // The runs' sizes decide the fitted size, not the label's own font.
    label.setFont(small);
    const QSize fitted = label.sizeThatFits();
    QVERIFY2(fitted.height() >= QFontMetrics(big).height(), qPrintable(QString::number(fitted.height())));

    label.setText(QStringLiteral("plain"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    QVERIFY(label.attributedText().isEmpty());
}

void tst_Label::attributedTextIsNeverMarkup()
{
    Label label;
    label.setAttributedText(AttributedString(QStringLiteral("<b>A&B</b>\nC")));
    QVERIFY(!label.text().contains(QStringLiteral("<b>")));
    QVERIFY(label.text().contains(QStringLiteral("&lt;b&gt;A&amp;B&lt;/b&gt;<br>C")));
}

void tst_Label::coloursSurviveAStyleSheetAbove()
{
    // As a paging widget styles its own background: the labels below are polished by
    // the style sheet style, which must not take their colours back.
    QWidget page;
    page.setObjectName(QStringLiteral("page"));
    page.setStyleSheet(QStringLiteral("QWidget#page { background-color: white; }"));
    auto *row = new QWidget(&page);
    auto *label = new Label(QStringLiteral("今日热门"), row);
    label->setTextColor(QColor(0x57, 0x57, 0x57));
    label->setTextColor(QColor(0xed, 0x32, 0x32));
    page.resize(200, 40);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0xed, 0x32, 0x32));

    label->setTextColor(QColor(0x57, 0x57, 0x57));
    page.setStyleSheet(QStringLiteral("QWidget#page { background-color: #fafafa; }"));
    QCoreApplication::processEvents();
    QCOMPARE(label->palette().color(QPalette::WindowText), QColor(0x57, 0x57, 0x57));
    QCOMPARE(label->textColor(), QColor(0x57, 0x57, 0x57));
}

VELKO_TEST_MAIN(tst_Label)
#include "tst_label.moc"
