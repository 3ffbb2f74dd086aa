/*
 * Exercises RichTextEditorView as a one-line question field. Text goes in through simulated key
 * events, clipboard pastes, input-method commits and direct HTML or attributed text, and it comes
 * out through HTMLString, plainText and attributedText. A RecordingDelegate is asked before each
 * edit: it logs every proposed range and replacement and refuses the return key unless told
 * otherwise, so tests read from it how many questions an edit raised. init builds a fresh window,
 * editor and delegate state for every test and data row. cleanup deletes the window, which as the
 * editor's Qt parent deletes the editor with it.
 */
#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyboardNotifier.h"
#include "platform/ui/RichTextEditorView.h"
#include "support/Screenshot.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QPushButton>
#include <QScrollBar>
#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QtTest>

namespace {

// Refuses what a question composer refuses (the return key) and records every question.
class RecordingDelegate : public RichTextEditorViewDelegate
{
public:
    // One delegate question: the range that would be replaced, and the replacement's plain text.
    struct Call {
        TextRange range;
        QString replacement;
    };
    bool shouldChangeTextInRange(RichTextEditorView *, TextRange range, const AttributedString &replacement) override
    {
        // Logged before the answer is decided, so refused edits are recorded too.
        calls.append({range, replacement.text()});
        if (replacement.text() == QLatin1String("\n")) {
            // A replacement of exactly one newline counts as a send whether it is allowed or not,
            // and only refuseReturn decides it; refuseEverything does not apply to it.
            ++sends;
            return !refuseReturn;
        }
        return !refuseEverything;
    }
    QList<Call> calls;
    int sends = 0;
    // True by default, so a bare return is refused and the text stays as it was, as with a send
    // key.
    bool refuseReturn = true;
    bool refuseEverything = false;
};

// Types like a keyboard would, Chinese included (QTest::keyClicks takes Latin-1 only).
void type(QWidget *widget, const QString &text)
{
    for (const QChar ch : text) {
        // For ASCII the key code is the uppercase character, which matches Qt's key values for
        // printable ASCII. Any other character is sent as Key_unknown and reaches the editor only
        // through the event's text.
        const Qt::Key key = ch.unicode() < 0x80 ? Qt::Key(ch.toUpper().unicode()) : Qt::Key_unknown;
        QTest::sendKeyEvent(QTest::Click, widget, key, QString(ch), Qt::NoModifier);
    }
}

void paste(RichTextEditorView *editor, const QString &text)
{
    auto *data = new QMimeData;
    data->setText(text);
    // The clipboard takes ownership of the QMimeData; the paste shortcut then sends it through the
    // editor's normal paste path.
    QGuiApplication::clipboard()->setMimeData(data);
    QTest::keySequence(editor, QKeySequence::Paste);
}

} // namespace

class tst_RichTextEditorView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void htmlFragment_data();
    void htmlFragment();
    void formattedHTMLRoundTrip();
    void imagesKeepSourceAndFittedSize();
    void returnKeyReachesDelegate_data();
    void returnKeyReachesDelegate();
    void returnKeyDisabledWhileEmpty();
    void pastedMultiLineTextIsInserted();
    void refusedEditsLeaveTextAlone_data();
    void refusedEditsLeaveTextAlone();
    void sentencesAreCapitalized();
    void focusShowsAndHidesKeyboard();
    void textNotBeingEditedComesToRestOneWay();
    void screenshot();

private:
    TestHome m_home;
    QWidget *m_window = nullptr;
    RichTextEditorView *m_editor = nullptr;
    // Held by value and reassigned in init, so counters and flags from one test do not carry into
    // the next.
    RecordingDelegate m_delegate;
};

void tst_RichTextEditorView::init()
{
    m_delegate = RecordingDelegate();
    m_window = new QWidget;
    m_window->resize(375, 667);
    m_editor = new RichTextEditorView(m_window);
    // A 40-high field near the bottom with 8 of inset on each side; the return key is a send key
    // that is turned off while the field is empty.
    m_editor->setGeometry(10, 600, 355, 40);
    m_editor->setTextContentViewEdgeInsets(QMarginsF(8, 8, 8, 8));
    m_editor->setDefaultFontSize(16);
    m_editor->setReturnKeyType(RichTextEditorView::ReturnKeyType::Send);
    m_editor->setEnablesReturnKeyAutomatically(true);
    m_editor->setDelegate(&m_delegate);
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void tst_RichTextEditorView::cleanup()
{
    delete m_window;
    m_window = nullptr;
    // Nulled together with the window, because the editor was deleted as the window's child.
    m_editor = nullptr;
}

void tst_RichTextEditorView::htmlFragment_data()
{
    QTest::addColumn<bool>("pasted");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("html");

    // An empty editor must give an empty string, not an empty paragraph.
    QTest::newRow("empty editor") << false << QString() << QString();
    QTest::newRow("typed Chinese") << false << QStringLiteral("今天大盘怎么看") << QStringLiteral("<p>今天大盘怎么看</p>");
    QTest::newRow("typed ASCII with spaces") << false << QStringLiteral("buy 600000 now")
                                             << QStringLiteral("<p>buy 600000 now</p>");
    QTest::newRow("markup-looking text is escaped")
        << false << QStringLiteral("<b>a</b> & \"b\" > c") << QStringLiteral("<p>&lt;b&gt;a&lt;/b&gt; &amp; \"b\" &gt; c</p>");
    QTest::newRow("script stays text") << true << QStringLiteral("<script>alert(1)</script>")
                                       << QStringLiteral("<p>&lt;script&gt;alert(1)&lt;/script&gt;</p>");
    QTest::newRow("entity-looking text is escaped") << true << QStringLiteral("&lt; &amp;")
                                                    << QStringLiteral("<p>&amp;lt; &amp;amp;</p>");
    QTest::newRow("pasted lines become paragraphs") << true << QStringLiteral("第一行\n第二行")
                                                    << QStringLiteral("<p>第一行</p><p>第二行</p>");
    // CR LF is one break: two paragraphs with no empty one between them.
    QTest::newRow("Windows line ends") << true << QStringLiteral("a\r\nb") << QStringLiteral("<p>a</p><p>b</p>");
    // An empty line becomes a paragraph holding only <br>, so it survives the round trip.
    QTest::newRow("blank line kept") << true << QStringLiteral("a\n\nb")
                                     << QStringLiteral("<p>a</p><p><br></p><p>b</p>");
    // The literal is split after \x01 so that the b is not read as part of the hex escape.
    QTest::newRow("control characters dropped") << true << QStringLiteral("a\x01" "b\x0c")
                                                << QStringLiteral("<p>ab</p>");
}

void tst_RichTextEditorView::htmlFragment()
{
    QFETCH(bool, pasted);
    QFETCH(QString, input);
    QFETCH(QString, html);

    // Focus comes first so that key events and the paste shortcut reach the editor.
    m_editor->setFocus();
    if (pasted)
        paste(m_editor, input);
    else if (!input.isEmpty())
        type(m_editor, input);
    const QString fragment = m_editor->HTMLString();
    QCOMPARE(fragment, html);
    // The result must be a bare fragment, with no document wrapper and no Qt-specific style
    // markup.
    QVERIFY(!fragment.contains(QLatin1String("<html")));
    QVERIFY(!fragment.contains(QLatin1String("<body")));
    QVERIFY(!fragment.contains(QLatin1String("-qt-")));
    QVERIFY(!fragment.contains(QLatin1String("style=")));

    // Whatever the fragment says, it reads back as the same text.
    RichTextEditorView reader;
    // A separate editor with default settings parses the fragment again; a match shows that the
    // escaping and the paragraphs read back unchanged.
    reader.setHTMLString(fragment);
    QCOMPARE(reader.HTMLString(), html);
}

void tst_RichTextEditorView::formattedHTMLRoundTrip()
{
    // Starts from the editor's own defaults, so only the underline and the colours change.
    HTMLAttributedStringOptions defaults = m_editor->textDefaults();
    defaults.underlineLinks = false;
    defaults.linkColor = QColor(QStringLiteral("#1e90ff"));
    defaults.textColor = QColor(QStringLiteral("#000000"));
    m_editor->setTextDefaults(defaults);

    m_editor->setHTMLString(QStringLiteral("<p>看<a href=\"http://f.example/app/hq/stock/sh600000?a=1&amp;b=2\" "
                                           "data-name=\"浦发银行\">浦发银行</a> <b>涨</b><i>了</i></p><p>x&lt;y</p>"));
    // Paragraphs come back as a single newline in the plain text, and &lt; comes back as <.
    QCOMPARE(m_editor->plainText(), QStringLiteral("看浦发银行 涨了\nx<y"));
    // data-name is left out of the output HTML even though the run still holds it, and the &amp;
    // in the href stays escaped.
    QCOMPARE(m_editor->HTMLString(),
             QStringLiteral("<p>看<a href=\"http://f.example/app/hq/stock/sh600000?a=1&amp;b=2\">浦发银行</a> "
                            "<b>涨</b><i>了</i></p><p>x&lt;y</p>"));

    const AttributedString text = m_editor->attributedText();
    QCOMPARE(text.text(), QStringLiteral("看浦发银行 涨了\nx<y"));
    // Index 0 is the character before the link and 1 to 4 are the link text, so index 2 falls
    // inside the link.
    const TextRun *link = text.runAt(2);
    QVERIFY(link);
    QVERIFY(link->style.isLink());
    QCOMPARE(link->style.color, QColor(QStringLiteral("#1e90ff")));
    QVERIFY(!link->style.underline);
    QCOMPARE(link->style.htmlAttributes.value(QStringLiteral("data-name")).toString(), QStringLiteral("浦发银行"));
    // Unstyled text takes the default font size of 16 set in init and the textColor option.
    QCOMPARE(text.runAt(0)->style.fontSize, 16.0);
    QCOMPARE(text.runAt(0)->style.color, QColor(Qt::black));
    // Text typed after the link is plain text, not more link.
    m_editor->setFocus();
    // Cursor at 5, right after the link's last character.
    m_editor->setSelectedRange({5, 0});
    type(m_editor, QStringLiteral("!"));
    QVERIFY(!m_editor->attributedText().runAt(5)->style.isLink());
}

void tst_RichTextEditorView::imagesKeepSourceAndFittedSize()
{
    m_editor->setMaxImageDisplaySize(QSizeF(200, 160));
    // Nothing listens on the discard port: the picture never arrives.
    m_editor->setHTMLString(QStringLiteral("<p>看图<img src=\"http://127.0.0.1:9/a.png?x=1&amp;y=2\" width=\"400\" "
                                           "height=\"200\"></p>"));
    const AttributedString text = m_editor->attributedText();
    QCOMPARE(text.attachments().size(), 1);
    // 400x200 fitted into 200x160 scales by min(200/400, 160/200) = 0.5, giving 200x100 with the
    // aspect ratio kept.
    QCOMPARE(text.attachments().first().displaySize, QSizeF(200, 100));
    // The attachment comes after the two leading characters, at position 2.
    QCOMPARE(text.attachments().first().position, 2);
    // The output carries the fitted size, while the src, with its query and its &amp;, is kept as
    // given.
    QCOMPARE(m_editor->HTMLString(),
             QStringLiteral("<p>看图<img src=\"http://127.0.0.1:9/a.png?x=1&amp;y=2\" width=\"200\" height=\"100\"></p>"));
}

void tst_RichTextEditorView::returnKeyReachesDelegate_data()
{
    QTest::addColumn<bool>("refuse");
    QTest::addColumn<QString>("textAfter");
    QTest::newRow("refused (send)") << true << QStringLiteral("ab");
    QTest::newRow("allowed (new paragraph)") << false << QStringLiteral("ab\n");
}

void tst_RichTextEditorView::returnKeyReachesDelegate()
{
    QFETCH(bool, refuse);
    QFETCH(QString, textAfter);
    m_delegate.refuseReturn = refuse;
    m_editor->setFocus();
    type(m_editor, QStringLiteral("ab"));
    // Drops the questions raised by typing, so only the return key's question is counted.
    m_delegate.calls.clear();

    QTest::keyClick(m_editor, Qt::Key_Return);
    QCOMPARE(m_delegate.sends, 1);
    QCOMPARE(m_delegate.calls.size(), 1);
    QCOMPARE(m_delegate.calls.first().replacement, QStringLiteral("\n"));
    // Range {2, 0} is an insertion at the cursor, after the two typed characters.
    QCOMPARE(m_delegate.calls.first().range, (TextRange{2, 0}));
    QCOMPARE(m_editor->plainText(), textAfter);

    // The keypad's Enter is the same key.
    QTest::keyClick(m_editor, Qt::Key_Enter);
    // The text after the first return differs by row, but either way Enter raises a second send.
    QCOMPARE(m_delegate.sends, 2);
}

void tst_RichTextEditorView::returnKeyDisabledWhileEmpty()
{
    // Counts the enabled-state changes, to check that each flip is signalled exactly once.
    QSignalSpy changes(m_editor, &RichTextEditorView::returnKeyEnabledChanged);
    m_editor->setFocus();
    QVERIFY(!m_editor->isReturnKeyEnabled());
    QTest::keyClick(m_editor, Qt::Key_Return);
    // While the field is empty, the return key never reaches the delegate.
    QCOMPARE(m_delegate.sends, 0);

    type(m_editor, QStringLiteral("a"));
    QVERIFY(m_editor->isReturnKeyEnabled());
    QCOMPARE(changes.size(), 1);
    QCOMPARE(changes.last().first().toBool(), true);
    QTest::keyClick(m_editor, Qt::Key_Return);
    // The delegate refuses the return by default, so the text stays "a".
    QCOMPARE(m_delegate.sends, 1);

    // Deleting the only character empties the field and turns the key off again, which gives a
    // second change signal.
    QTest::keyClick(m_editor, Qt::Key_Backspace);
    QVERIFY(!m_editor->isReturnKeyEnabled());
    QCOMPARE(changes.size(), 2);
    QTest::keyClick(m_editor, Qt::Key_Return);
    QCOMPARE(m_delegate.sends, 1);

    // Cleared by code (after a post): disabled again.
    m_editor->setHTMLString(QStringLiteral("<p>x</p>"));
    QVERIFY(m_editor->isReturnKeyEnabled());
    m_editor->setAttributedText(AttributedString());
    // Setting empty attributed text turns the key off and gives an empty fragment, as typing back
    // to empty does.
    QVERIFY(!m_editor->isReturnKeyEnabled());
    QVERIFY(m_editor->HTMLString().isEmpty());

    // Without the automatic setting the key always works.
    m_editor->setEnablesReturnKeyAutomatically(false);
    QVERIFY(m_editor->isReturnKeyEnabled());
}

void tst_RichTextEditorView::pastedMultiLineTextIsInserted()
{
    m_editor->setFocus();
    type(m_editor, QStringLiteral("问:"));
    m_delegate.calls.clear();
    paste(m_editor, QStringLiteral("第一行\n第二行"));
    // A paste with a newline inside is not a send; only a replacement of exactly one newline
    // counts.
    QCOMPARE(m_delegate.sends, 0);
    // The whole paste is one question, not one per line.
    QCOMPARE(m_delegate.calls.size(), 1);
    QCOMPARE(m_delegate.calls.first().replacement, QStringLiteral("第一行\n第二行"));
    QCOMPARE(m_delegate.calls.first().range, (TextRange{2, 0}));
    QCOMPARE(m_editor->plainText(), QStringLiteral("问:第一行\n第二行"));
    QCOMPARE(m_editor->HTMLString(), QStringLiteral("<p>问:第一行</p><p>第二行</p>"));

    // Pasted rich text comes in as plain text in the editor's own look.
    auto *rich = new QMimeData;
    rich->setHtml(QStringLiteral("<b style=\"color:red\">粗</b>"));
    rich->setText(QStringLiteral("粗"));
    QGuiApplication::clipboard()->setMimeData(rich);
    QTest::keySequence(m_editor, QKeySequence::Paste);
    // Only the plain text of the rich clipboard reaches the document, and it joins the paragraph
    // the cursor is in.
    QCOMPARE(m_editor->HTMLString(), QStringLiteral("<p>问:第一行</p><p>第二行粗</p>"));
}

void tst_RichTextEditorView::refusedEditsLeaveTextAlone_data()
{
    QTest::addColumn<int>("edit");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<TextRange>("range");
    // Edit kinds are numbered, each with the single question it should raise on "abc" with the
    // cursor at its end; a backspace asks to replace {2, 1}, the last character, with nothing.
    QTest::newRow("typing") << 0 << QStringLiteral("z") << TextRange{3, 0};
    QTest::newRow("backspace") << 1 << QString() << TextRange{2, 1};
    QTest::newRow("paste") << 2 << QStringLiteral("p\nq") << TextRange{3, 0};
    QTest::newRow("input method") << 3 << QStringLiteral("中") << TextRange{3, 0};
    QTest::newRow("cut of a selection") << 4 << QString() << TextRange{0, 3};
}

void tst_RichTextEditorView::refusedEditsLeaveTextAlone()
{
    QFETCH(int, edit);
    QFETCH(QString, replacement);
    QFETCH(TextRange, range);
    m_editor->setFocus();
    type(m_editor, QStringLiteral("abc"));
    m_delegate.calls.clear();
    // Set only after typing, so that "abc" itself goes in.
    m_delegate.refuseEverything = true;

    switch (edit) {
    case 0: type(m_editor, QStringLiteral("z")); break;
    case 1: QTest::keyClick(m_editor, Qt::Key_Backspace); break;
    case 2: paste(m_editor, QStringLiteral("p\nq")); break;
    case 3: {
        QInputMethodEvent commit;
        // A commit string, as an input method sends it when a composition ends.
        commit.setCommitString(QStringLiteral("中"));
        QApplication::sendEvent(m_editor, &commit);
        break;
    }
    case 4:
        // Selects all three characters, so the cut asks to replace {0, 3} with nothing.
        m_editor->setSelectedRange({0, 3});
        QTest::keySequence(m_editor, QKeySequence::Cut);
        break;
    }
    QCOMPARE(m_delegate.calls.size(), 1);
    QCOMPARE(m_delegate.calls.first().replacement, replacement);
    QCOMPARE(m_delegate.calls.first().range, range);
    // After any refusal the text is still "abc".
    QCOMPARE(m_editor->plainText(), QStringLiteral("abc"));
}

void tst_RichTextEditorView::sentencesAreCapitalized()
{
    m_editor->setAutocapitalizationType(RichTextEditorView::AutocapitalizationType::Sentences);
    m_editor->setFocus();
    type(m_editor, QStringLiteral("hi. there! ok"));
    // Capitals come at the start and after the . and ! that are followed by a space; other letters
    // stay as typed.
    QCOMPARE(m_editor->plainText(), QStringLiteral("Hi. There! Ok"));
}

void tst_RichTextEditorView::focusShowsAndHidesKeyboard()
{
    auto *button = new QPushButton(QStringLiteral("x"), m_window);
    button->setFocusPolicy(Qt::StrongFocus);
    button->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
    // A focusable button takes the focus first, so the editor starts unfocused and becoming first
    // responder is a real change.
    button->setFocus();
    QCoreApplication::processEvents();

    QStringList names;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QString(), &context, [&](const Notification &n) {
        // Only keyboard notification names are kept, in the order they arrive.
        if (n.name.startsWith(QLatin1String("kKeyboard")))
            names << n.name;
    });

    QVERIFY(m_editor->becomeFirstResponder());
    QVERIFY(m_editor->isFirstResponder());
    // QTRY allows the will/did pair to arrive after becomeFirstResponder returns.
    QTRY_COMPARE(names, (QStringList{kKeyboardWillShowNotification, kKeyboardDidShowNotification}));
    QVERIFY(KeyboardNotifier::instance().isKeyboardVisible());

    QVERIFY(m_editor->resignFirstResponder());
    QVERIFY(!m_editor->isFirstResponder());
    // mid(2) skips the two show names, so only the hide pair is compared.
    QTRY_COMPARE(names.mid(2), (QStringList{kKeyboardWillHideNotification, kKeyboardDidHideNotification}));
    QVERIFY(!KeyboardNotifier::instance().isKeyboardVisible());

    // Resigning again changes nothing.
    QVERIFY(m_editor->resignFirstResponder());
    QCoreApplication::processEvents();
    // Still four names: the second resign posted nothing.
    QCOMPARE(names.size(), 4);
}

void tst_RichTextEditorView::textNotBeingEditedComesToRestOneWay()
{
    // A field lower than a line with its insets: its text can stand whole at several
    // heights of scrolling, and must come to rest at one of them only.
    const QString html = QStringLiteral("<p>question</p>");
    QVERIFY(m_editor->resignFirstResponder());
    // 26 high is less than one line plus the 8 above and 8 below, so the text cannot fit inside
    // both insets.
    m_editor->resize(355, 26);
    m_editor->setHTMLString(html);
    // This scroll value and this picture are the rest state that every later route must reproduce.
    const int resting = m_editor->verticalScrollBar()->value();
    const QImage atRest = m_editor->grab().toImage();
    const QTextLine line = m_editor->document()->begin().layout()->lineAt(0);
    // The line's top in viewport terms is the block's top plus the line's y inside the block,
    // minus the scroll value; the whole line must lie inside the viewport.
    const qreal top = m_editor->document()->documentLayout()->blockBoundingRect(m_editor->document()->begin()).top()
        + line.y() - resting;
    QVERIFY2(top >= 0 && top + line.height() <= m_editor->viewport()->height(), qPrintable(QString::number(top)));

    // Given while the field was taller or lower, on the way to that height.
    for (const int height : {44, 31, 20}) {
        m_editor->setAttributedText(AttributedString());
        m_editor->resize(355, height);
        m_editor->setHTMLString(html);
        // Steps one pixel at a time toward 26: from 44 down to 27, from 31 down to 27 and from 20
        // up to 25; the resize after the loop then lands on 26.
        for (int step = height; step != 26; step += height > 26 ? -1 : 1)
            m_editor->resize(355, step);
        m_editor->resize(355, 26);
        // Every route ends at the same scroll value and the same pixels.
        QCOMPARE(m_editor->verticalScrollBar()->value(), resting);
        QCOMPARE(m_editor->grab().toImage(), atRest);
    }

    // Typed: while it is edited the text goes where the typing takes it; put away, it
    // rests in the same place.
    m_editor->setAttributedText(AttributedString());
    m_editor->resize(355, 44);
    QVERIFY(m_editor->becomeFirstResponder());
    // The focus can arrive after becomeFirstResponder returns, so the test waits for it before
    // typing.
    QTRY_VERIFY(m_editor->hasFocus());
    type(m_editor, QStringLiteral("question"));
    QVERIFY(m_editor->resignFirstResponder());
    m_editor->resize(355, 26);
    QCOMPARE(m_editor->grab().toImage(), atRest);
}

void tst_RichTextEditorView::screenshot()
{
    // The question bar as the live feed lays it out.
    auto *bar = new QWidget(m_window);
    // The 58-high bar leaves 7 above and 7 below the 44-high field.
    bar->setGeometry(0, 560, 375, 58);
    bar->setAutoFillBackground(true);
    QPalette palette = bar->palette();
    palette.setColor(QPalette::Window, QColor(QStringLiteral("#f7f7f7")));
    bar->setPalette(palette);
    m_editor->setParent(bar);
    m_editor->setGeometry(10, 7, 355, 44);
    // A radius of 22, half the field's height, rounds the ends fully.
    m_editor->setCornerRadius(22);
    bar->show();
    m_editor->show();
    m_editor->setFocus();
    type(m_editor, QStringLiteral("请问半导体板块 <今天> 还能追吗？"));
    // Checks that the typing took before the window is saved.
    QVERIFY(!m_editor->isEmpty());
    Screenshot::save(m_window, QStringLiteral("richtexteditorview_with_text"));
}

VELKO_TEST_MAIN(tst_RichTextEditorView)
#include "tst_richtexteditorview.moc"
