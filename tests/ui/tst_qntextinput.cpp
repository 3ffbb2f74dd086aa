/*
 * Checks that the text view shows its placeholder label only while its text is empty, whether the
 * text is set plainly, as rich text or by typing. It also checks that the label follows the view's
 * font and colour. For the text field it checks that it starts frameless with a clear button and a
 * left padding view, and how it parses placeholder colour strings. The padding view keeps the size
 * it had when it was made. The field's colour string and its effective colour are read separately,
 * so a bad string is stored while the shown colour stays as it was.
 */
#include "platform/foundation/Metrics.h"
#include "support/TestMain.h"
#include "ui/QNTextField.h"
#include "ui/QNTextView.h"

#include <QLabel>
#include <QtTest>

// The text view and the text field (two small input controls tested together).
class tst_QNTextInput : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void placeholderFollowsText_data();
    void placeholderFollowsText();
    void typingHidesPlaceholder();
    void textViewFontAndPlaceholderLayout();
    void textFieldDefaults();
    void textFieldAccountLook();
    void placeholderColourText_data();
    void placeholderColourText();
    void leftWidthKeepsHeightAtTheTime();
};

void tst_QNTextInput::placeholderFollowsText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("attributed");
    QTest::addColumn<bool>("placeholderShown");
    QTest::newRow("text") << QStringLiteral("反馈内容") << false << false;
    QTest::newRow("empty text") << QString() << false << true;
    QTest::newRow("attributed text") << QStringLiteral("<b>反馈</b>") << true << false;
    QTest::newRow("empty attributed text") << QString() << true << true;
    // A single space counts as text and keeps the placeholder hidden.
    QTest::newRow("blank is text") << QStringLiteral(" ") << false << false;
}

void tst_QNTextInput::placeholderFollowsText()
{
    QFETCH(QString, text);
    QFETCH(bool, attributed);
    QFETCH(bool, placeholderShown);
    QNTextView view;
    view.resize(335, 150);
    view.setPlaceholder(QStringLiteral("请输入您的意见"));
    // Setting "old" first hides the placeholder, so each row shows what its text does when
    // starting from a non-empty view.
    view.setText(QStringLiteral("old"));
    QVERIFY(view.placeholderLabel()->isHidden());
    if (attributed)
        view.setAttributedText(text);
    else
        view.setText(text);
    QCOMPARE(!view.placeholderLabel()->isHidden(), placeholderShown);
}

void tst_QNTextInput::typingHidesPlaceholder()
{
    QNTextView view;
    view.resize(335, 150);
    view.setPlaceholder(QStringLiteral("请输入您的意见"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(!view.placeholderLabel()->isHidden());
    view.setFocus();
    // Keys go to the viewport, the widget that takes the view's input.
    QTest::keyClicks(view.viewport(), QStringLiteral("ab"));
    QVERIFY(view.placeholderLabel()->isHidden());
    QTest::keyClick(view.viewport(), Qt::Key_Backspace);
    QTest::keyClick(view.viewport(), Qt::Key_Backspace);
    // Two backspaces remove both typed characters, leaving the view empty, and the placeholder
    // comes back.
    QVERIFY(view.text().isEmpty());
    QVERIFY(!view.placeholderLabel()->isHidden());
}

void tst_QNTextInput::textViewFontAndPlaceholderLayout()
{
    QNTextView view;
    view.setPlaceholder(QStringLiteral("请输入"));
    view.setPlaceholderColor(Qt::gray);
    QCOMPARE(view.placeholderLabel()->font().pixelSize(), 15);
    QCOMPARE(view.font().pixelSize(), 15);
    // The label sits 5 in from the left and 7 down from the top of the view.
    QCOMPARE(view.placeholderLabel()->geometry().topLeft(), QPoint(5, 7));
    // The placeholder colour goes to the label's WindowText palette role.
    QCOMPARE(view.placeholderLabel()->palette().color(QPalette::WindowText), QColor(Qt::gray));
    QFont f = view.font();
    f.setPixelSize(20);
    view.setFont(f);
    QCOMPARE(view.placeholderLabel()->font().pixelSize(), 20);
    // Changing the view's font resizes the label to the width its text needs in the new font.
    QCOMPARE(view.placeholderLabel()->width(), QFontMetrics(view.placeholderLabel()->font()).horizontalAdvance(QStringLiteral("请输入")));
}

void tst_QNTextInput::textFieldDefaults()
{
    QNTextField field;
    QVERIFY(!field.hasFrame());
    QVERIFY(field.isClearButtonEnabled());
    QCOMPARE(field.leftWidth(), W(10));
    // Both the stored width and the text margin are read, because the margin is what moves the
    // typed text right.
    QCOMPARE(field.textMargins().left(), 10);
}

void tst_QNTextInput::textFieldAccountLook()
{
    QNTextField field;
    field.resize(300, 44);
    field.setPlaceholders(QStringLiteral("请输入手机号"));
    // The colour is given as a hex string without a leading "#".
    field.setPlaceholderColor(QStringLiteral("b6b6b6"));
    field.setFontSize(W(14));
    QCOMPARE(field.placeholderText(), QStringLiteral("请输入手机号"));
    QCOMPARE(field.effectivePlaceholderColor(), QColor(0xb6, 0xb6, 0xb6));
    QCOMPARE(field.font().pixelSize(), 14);
    // The padding view is 10 wide, matching the left margin seen in textFieldDefaults.
    QCOMPARE(field.leftView()->width(), 10);
}

void tst_QNTextInput::placeholderColourText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QColor>("expected"); // invalid: the default stays
    QTest::newRow("six digits") << QStringLiteral("b6b6b6") << QColor(0xb6, 0xb6, 0xb6);
    QTest::newRow("hash prefix") << QStringLiteral("#ED3232") << QColor(0xed, 0x32, 0x32);
    // Three digits double each one, so abc becomes aa, bb, cc.
    QTest::newRow("three digits") << QStringLiteral("abc") << QColor(0xaa, 0xbb, 0xcc);
    // Four and eight digits put alpha first: 8abc gives alpha 0x88, and 80b6b6b6 gives alpha 0x80.
    QTest::newRow("four digits argb") << QStringLiteral("8abc") << QColor(0xaa, 0xbb, 0xcc, 0x88);
    QTest::newRow("eight digits argb") << QStringLiteral("80b6b6b6") << QColor(0xb6, 0xb6, 0xb6, 0x80);
    // Five digits, non-hex letters, an empty string and non-Latin characters all give no colour.
    QTest::newRow("five digits") << QStringLiteral("b6b6b") << QColor();
    QTest::newRow("not hex") << QStringLiteral("zzzzzz") << QColor();
    QTest::newRow("empty") << QString() << QColor();
    QTest::newRow("wide characters") << QStringLiteral("灰色灰色灰色") << QColor();
}

void tst_QNTextInput::placeholderColourText()
{
    QFETCH(QString, text);
    QFETCH(QColor, expected);
    QNTextField field;
    const QColor before = field.effectivePlaceholderColor();
    field.setPlaceholderColor(text);
    // The string is kept exactly as given, even when it does not parse.
    QCOMPARE(field.placeholderColor(), text);
    QCOMPARE(field.effectivePlaceholderColor(), expected.isValid() ? expected : before);
}

void tst_QNTextInput::leftWidthKeepsHeightAtTheTime()
{
    QNTextField field;
    field.resize(300, 20);
    field.setLeftWidth(12);
    field.resize(300, 44);
    // The padding view keeps the height of 20 the field had when setLeftWidth ran, and the later
    // resize to 44 does not stretch it.
    QCOMPARE(field.leftView()->size(), QSize(12, 20));
    QCOMPARE(field.textMargins().left(), 12);
}

VELKO_TEST_MAIN(tst_QNTextInput)
#include "tst_qntextinput.moc"
