/*
 * Tests Button: which title and image each state shows, touch signals, the enabled and
 * user-interaction switches, keyboard roles and the focus ring. It also tests the Images helpers
 * and Label sizing that buttons use. Several tests set a Button over a parent that counts the
 * presses reaching it, to tell a swallowed click from one passed through. The focus-ring and
 * shortened-text checks read grabs of the widgets, so they test what is drawn, not properties.
 */
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/PaintedText.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QtTest>

class tst_Button : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void stateFallsBackToNormal_data();
    void stateFallsBackToNormal();
    void touchEvents();
    void disabledSendsNothing();
    void withoutUserInteractionTouchesPassThrough();
    void disabledKeepsItsClicks();
    void keyboardRoles_data();
    void keyboardRoles();
    void keysPressNothingWhileTouchesAreOff();
    void focusRingLeavesTheTitleWhole();
    void sendTouchUpInsideActsAsTap();
    void namedImages_data();
    void namedImages();
    void imageWithColor_data();
    void imageWithColor();
    void labelSizeToFit();
    void sizeToFitTakesWhatIsShown_data();
    void sizeToFitTakesWhatIsShown();
    void textTooWideIsShortened_data();
    void textTooWideIsShortened();
};

// Titles are set for Normal, Selected and Highlighted, but images only for Normal and Selected. A
// state with nothing of its own falls back to Normal, so a disabled button shows "n". Down while
// selected shows title "h" but the selected image, since there is no highlighted image to use.
void tst_Button::stateFallsBackToNormal_data()
{
    QTest::addColumn<bool>("selected");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("down");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("image");
    QTest::newRow("normal") << false << true << false << QStringLiteral("n") << QStringLiteral("round_checkbox");
    QTest::newRow("selected") << true << true << false << QStringLiteral("s") << QStringLiteral("round_checkbox_checked");
    QTest::newRow("disabled has no title of its own") << false << false << false << QStringLiteral("n")
                                                      << QStringLiteral("round_checkbox");
    QTest::newRow("highlighted") << false << true << true << QStringLiteral("h") << QStringLiteral("round_checkbox");
    QTest::newRow("highlighted while selected shows selected image") << true << true << true << QStringLiteral("h")
                                                                     << QStringLiteral("round_checkbox_checked");
}

void tst_Button::stateFallsBackToNormal()
{
    QFETCH(bool, selected);
    QFETCH(bool, enabled);
    QFETCH(bool, down);
    QFETCH(QString, title);
    QFETCH(QString, image);
    Button b;
    b.setTitle(QStringLiteral("n"));
    b.setTitle(QStringLiteral("s"), Button::Selected);
    b.setTitle(QStringLiteral("h"), Button::Highlighted);
    b.setTitleColor(Qt::red);
    b.setImage(Images::named(QStringLiteral("round_checkbox")));
    b.setImage(Images::named(QStringLiteral("round_checkbox_checked")), Button::Selected);
    b.setSelected(selected);
    b.setEnabled(enabled);
    b.setDown(down);
    QCOMPARE(b.currentTitle(), title);
    QCOMPARE(Images::nameOf(b.currentImage()), image);
    // Title colour is set once, for Normal, and must show in every state.
    QCOMPARE(b.currentTitleColor(), QColor(Qt::red));
}

// A click inside emits touchDown and touchUpInside once each. A press followed by a release at
// (300, 300), outside the 100x40 button, emits touchUpOutside instead and returns the state from
// Highlighted to Normal.
void tst_Button::touchEvents()
{
    QWidget window;
    window.resize(375, 667);
    Button b(QStringLiteral("tap"), &window);
    b.setGeometry(10, 10, 100, 40);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy down(&b, &Button::touchDown);
    QSignalSpy upInside(&b, &Button::touchUpInside);
    QSignalSpy upOutside(&b, &Button::touchUpOutside);
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(50, 20));
    QCOMPARE(down.count(), 1);
    QCOMPARE(upInside.count(), 1);
    QCOMPARE(upOutside.count(), 0);

    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(50, 20));
    QVERIFY(b.isHighlighted());
    QCOMPARE(b.state(), Button::Highlighted);
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(300, 300));
    QCOMPARE(upInside.count(), 1);
    QCOMPARE(upOutside.count(), 1);
    QCOMPARE(b.state(), Button::Normal);
}

// Disabled, neither sendTouchUpInside nor a click emits, and state() reports Disabled rather than
// Normal.
void tst_Button::disabledSendsNothing()
{
    Button b(QStringLiteral("x"));
    b.resize(100, 40);
    b.setEnabled(false);
    QSignalSpy up(&b, &Button::touchUpInside);
    b.sendTouchUpInside();
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(50, 20));
    QCOMPARE(up.count(), 0);
    QCOMPARE(b.state(), Button::Disabled);
}

void tst_Button::withoutUserInteractionTouchesPassThrough()
{
    // A parent that counts the presses reaching it.
    class Parent : public QWidget
    {
    public:
        int presses = 0;

    protected:
        void mousePressEvent(QMouseEvent *) override { ++presses; }
    } window;
    window.resize(375, 667);
    Button b(QStringLiteral("60s"), &window);
    b.setGeometry(10, 10, 100, 40);
    b.setBackgroundColor(Qt::blue);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy up(&b, &Button::touchUpInside);

    // Pressed, then touches go off before the release: the tap is dropped.
    QTest::mousePress(&b, Qt::LeftButton, {}, QPoint(50, 20));
    QVERIFY(b.isHighlighted());
    b.setUserInteractionEnabled(false);
    QVERIFY(!b.isHighlighted());
    QTest::mouseRelease(&b, Qt::LeftButton, {}, QPoint(50, 20));
    QCOMPARE(up.count(), 0);

    // Taps on the button itself, through the window and by code do nothing; the
    // presses reach the parent beneath, and the look is the normal one.
    QTest::mouseClick(&b, Qt::LeftButton, {}, QPoint(50, 20));
    // (60, 30) in the window lies inside the button's geometry (10, 10, 100, 40), so this click
    // lands where the button is, through the window as a real click would.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 30));
    b.sendTouchUpInside();
    QCOMPARE(up.count(), 0);
    // Two presses: the click on the button and the click through the window. sendTouchUpInside
    // adds no press. The background colour set before is kept.
    QCOMPARE(window.presses, 2);
    QVERIFY(!b.isUserInteractionEnabled());
    QVERIFY(b.isEnabled());
    QCOMPARE(b.state(), Button::Normal);
    QCOMPARE(b.backgroundColor(), QColor(Qt::blue));

    b.setUserInteractionEnabled(true);
    // Taking touches again, the same window click is caught by the button: one touchUpInside, and
    // the parent's count stays at 2.
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, QPoint(60, 30));
    QCOMPARE(up.count(), 1);
    QCOMPARE(window.presses, 2);
}

namespace {
// A window that counts the presses reaching it, with a field to type in above a button.
class Form : public QWidget
{
public:
    // The field covers (10, 10, 200, 30) and the button (10, 60, 100, 40), so window point (30,
    // 20) hits the field and (50, 80) the button.
    Form()
    {
        resize(375, 667);
        field = new QLineEdit(this);
        field->setGeometry(10, 10, 200, 30);
        button = new Button(QStringLiteral("获取"), this);
        button->setGeometry(10, 60, 100, 40);
        button->setBackgroundColor(QColor(0x00, 0xa0, 0xe9));
        button->setCornerRadius(6);
    }
    QLineEdit *field;
    Button *button;
    // Counts presses that no child took, so a value above zero means a click fell through to the
    // form.
    int presses = 0;

protected:
    void mousePressEvent(QMouseEvent *) override { ++presses; }
};
} // namespace

// A button disabled while it takes no touches (as a countdown leaves it): a click,
// or a double click, on it reaches nothing beneath, and the window's field keeps the
// focus. Enabled again, still taking no touches, it lets the clicks through.
void tst_Button::disabledKeepsItsClicks()
{
    Form form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // The order matters: touches go off first, then the button is disabled, as a countdown leaves
    // it.
    form.button->setUserInteractionEnabled(false);
    form.button->setEnabled(false);
    QSignalSpy up(form.button, &Button::touchUpInside);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(30, 20));
    QTRY_VERIFY(form.field->hasFocus());
    // Both clicks fall inside the button. Neither emits touchUpInside, neither reaches the form,
    // and the field keeps the focus.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(50, 80));
    QTest::mouseDClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(50, 80));
    QCOMPARE(form.presses, 0);
    QCOMPARE(up.count(), 0);
    QVERIFY(form.field->hasFocus());

    // Enabled but still taking no touches, the click now falls through to the form: one press and
    // no tap.
    form.button->setEnabled(true);
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {}, QPoint(50, 80));
    QCOMPARE(form.presses, 1);
    QCOMPARE(up.count(), 0);
}

void tst_Button::keyboardRoles_data()
{
    QTest::addColumn<Button::KeyboardRole>("role");
    QTest::newRow("no keyboard") << Button::NoKeyboard;
    QTest::newRow("control") << Button::Control;
    QTest::newRow("form action") << Button::FormAction;
}

// From the field, Tab reaches the button that takes the keyboard, which then shows a
// ring; Space presses it once as the key comes up, however long it is held; Return
// and Enter press the form's action only. A click presses it and leaves the focus
// where it was.
void tst_Button::keyboardRoles()
{
    QFETCH(Button::KeyboardRole, role);
    Form form;
    form.button->setKeyboardRole(role);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy up(form.button, &Button::touchUpInside);
    // Grabbed before the button ever has focus, to compare against once the ring should show.
    const QImage atRest = form.button->grab().toImage();
    QWindow *window = form.windowHandle();

    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(30, 20));
    QTRY_VERIFY(form.field->hasFocus());
    // A click on the button counts as a tap but leaves the focus in the field.
    QTest::mouseClick(window, Qt::LeftButton, {}, QPoint(50, 80));
    QCOMPARE(up.count(), 1);
    QVERIFY(form.field->hasFocus());

    QTest::keyClick(window, Qt::Key_Tab);
    QCOMPARE(form.button->hasFocus(), role != Button::NoKeyboard);
    if (role == Button::NoKeyboard)
        return;
    // The button's picture must change once it has focus; that change is the ring.
    QVERIFY(form.button->grab().toImage() != atRest);

    // The press alone does not tap; it only highlights the button. Three autorepeat presses, sent
    // directly with the repeat flag set, add nothing. The release then taps once, bringing the
    // count from 1 to 2.
    QTest::keyPress(window, Qt::Key_Space);
    QCOMPARE(up.count(), 1);
    QVERIFY(form.button->isHighlighted());
    for (int i = 0; i < 3; ++i) {
        QKeyEvent repeat(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), true);
        QApplication::sendEvent(form.button, &repeat);
    }
    QTest::keyRelease(window, Qt::Key_Space);
    QCOMPARE(up.count(), 2);
    QVERIFY(!form.button->isHighlighted());

    QTest::keyClick(window, Qt::Key_Return);
    QTest::keyClick(window, Qt::Key_Enter);
    // Return and Enter each tap a FormAction, 2 + 2 = 4; for a Control they do nothing. Neither
    // types into the field.
    QCOMPARE(up.count(), role == Button::FormAction ? 4 : 2);
    QVERIFY(form.button->hasFocus());
    QVERIFY(form.field->text().isEmpty());
}

// A text link as tall as its title (忘记密码): with the focus, every pixel of the
// title is still drawn as at rest, the ring round it and not across it.
void tst_Button::focusRingLeavesTheTitleWhole()
{
    Form form;
    Button *link = form.button;
    link->setTitle(QStringLiteral("忘记密码"));
    link->setBackgroundColor(Qt::transparent);
    link->setCornerRadius(0);
    link->setTitleColor(QColor(0x7a, 0x7a, 0x7a));
    link->setTitleFont(QFont(link->font().family(), 15));
    link->setContentAlignment(Qt::AlignRight);
    // 20 pixels tall, the same height as its 15-point title, so a ring drawn inside the bounds
    // would have to avoid the glyphs.
    link->setGeometry(10, 60, 100, 20);
    link->setKeyboardRole(Button::Control);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const QImage atRest = link->grab().toImage();
    link->setFocus(Qt::TabFocusReason);
    const QImage focused = link->grab().toImage();
    QCOMPARE(focused.size(), atRest.size());
    int titlePixels = 0;
    for (int y = 0; y < atRest.height(); ++y) {
        for (int x = 0; x < atRest.width(); ++x) {
            const QColor rest = atRest.pixelColor(x, y);
            // The glyphs' own pixels (their softened edges take up what lies beneath).
            if (rest.alpha() < 255 || qGray(rest.rgb()) > 0x7a + 6)
                continue;
            ++titlePixels;
            // Within what softening over another ground changes; the ring's blue or white is far off.
            const QColor now = focused.pixelColor(x, y);
            // The largest per-channel difference from the resting picture; up to 24 is allowed,
            // while the ring's blue or white would be far more.
            const int off = qMax(qAbs(now.red() - rest.red()),
                                 qMax(qAbs(now.green() - rest.green()), qAbs(now.blue() - rest.blue())));
            QVERIFY2(off <= 24, qPrintable(QStringLiteral("title pixel %1,%2 covered").arg(x).arg(y)));
        }
    }
    // More than 20 title pixels proves the loop looked at glyphs. A changed picture proves a ring
    // was drawn somewhere.
    QVERIFY(titlePixels > 20);
    QVERIFY(focused != atRest);
}

// While the button takes no touches (its request is out), the keys press it no more
// than a click does, and it keeps the focus.
void tst_Button::keysPressNothingWhileTouchesAreOff()
{
    Form form;
    form.button->setKeyboardRole(Button::FormAction);
    form.show();
    form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QSignalSpy up(form.button, &Button::touchUpInside);
    form.button->setFocus(Qt::TabFocusReason);
    // Space goes down while the button still takes touches. Touches are turned off before the
    // release, so that press is dropped. The later Space and Return clicks do nothing, and focus
    // stays on the button. Once touches are back, one Space click taps once.
    QTest::keyPress(form.windowHandle(), Qt::Key_Space);
    form.button->setUserInteractionEnabled(false);
    QTest::keyRelease(form.windowHandle(), Qt::Key_Space);
    QTest::keyClick(form.windowHandle(), Qt::Key_Space);
    QTest::keyClick(form.windowHandle(), Qt::Key_Return);
    QCOMPARE(up.count(), 0);
    QVERIFY(form.button->hasFocus());
    form.button->setUserInteractionEnabled(true);
    QTest::keyClick(form.windowHandle(), Qt::Key_Space);
    QCOMPARE(up.count(), 1);
}

void tst_Button::sendTouchUpInsideActsAsTap()
{
    // A default, enabled button with no window or geometry still emits touchUpInside when sent one
    // by code.
    Button b;
    int taps = 0;
    QObject::connect(&b, &Button::touchUpInside, [&] { ++taps; });
    b.sendTouchUpInside();
    QCOMPARE(taps, 1);
}

// An empty name, an unknown name or one with a "../" part gives a null pixmap, and exists reports
// false.
void tst_Button::namedImages_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("exists");
    QTest::newRow("round_checkbox") << QStringLiteral("round_checkbox") << true;
    QTest::newRow("round_checkbox_checked") << QStringLiteral("round_checkbox_checked") << true;
    QTest::newRow("unknown name") << QStringLiteral("no_such_image") << false;
    QTest::newRow("empty name") << QString() << false;
    QTest::newRow("path escape") << QStringLiteral("../resources") << false;
}

void tst_Button::namedImages()
{
    QFETCH(QString, name);
    QFETCH(bool, exists);
    const QPixmap a = Images::named(name);
    QCOMPARE(Images::exists(name), exists);
    QCOMPARE(!a.isNull(), exists);
    if (!exists)
        return;
    // Same pixmap each time; sized in points, drawn at the screen scale.
    QCOMPARE(Images::named(name).cacheKey(), a.cacheKey());
    QCOMPARE(a.deviceIndependentSize().toSize(), QSize(14, 14));
    QCOMPARE(Images::nameOf(a), name);
    QCOMPARE(Images::named(name, QSize(28, 28)).deviceIndependentSize().toSize(), QSize(28, 28));
}

// Zero or negative sizes are raised to 1x1. The bottom-right pixel must carry the colour with its
// alpha, so transparent stays transparent.
void tst_Button::imageWithColor_data()
{
    QTest::addColumn<QColor>("color");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QSize>("expected");
    QTest::newRow("brand red bar") << QColor(0xed, 0x32, 0x32) << QSize(375, 64) << QSize(375, 64);
    QTest::newRow("empty size gives 1x1") << QColor(Qt::white) << QSize(0, 0) << QSize(1, 1);
    QTest::newRow("negative size gives 1x1") << QColor(Qt::white) << QSize(-3, 5) << QSize(1, 1);
    QTest::newRow("clear") << QColor(Qt::transparent) << QSize(2, 2) << QSize(2, 2);
}

void tst_Button::imageWithColor()
{
    QFETCH(QColor, color);
    QFETCH(QSize, size);
    QFETCH(QSize, expected);
    const QImage image = Images::imageWithColor(color, size).toImage();
    QCOMPARE(image.size(), expected);
    QCOMPARE(image.pixelColor(expected.width() - 1, expected.height() - 1).rgba(), color.rgba());
}

void tst_Button::labelSizeToFit()
{
    // The text is plain, not markup, so the tags count as characters. After sizeToFit the width
    // equals the font's horizontal advance for the whole string.
    Label label(QStringLiteral("<b>not markup</b>"));
    QCOMPARE(label.textFormat(), Qt::PlainText);
    label.sizeToFit();
    const QFontMetrics fm(label.font());
    QCOMPARE(label.width(), fm.horizontalAdvance(QStringLiteral("<b>not markup</b>")));
    label.setNumberOfLines(0);
    label.setText(QStringLiteral("一二三四五六七八九十 一二三四五六七八九十 一二三四五六七八九十"));
    // With numberOfLines 0 the text wraps to at most 60 pixels wide and grows taller than one
    // line.
    const QSize wrapped = label.sizeThatFits(60);
    QVERIFY(wrapped.width() <= 60);
    QVERIFY(wrapped.height() > fm.height());
    label.setTextColor(Qt::red);
    QCOMPARE(label.palette().color(QPalette::WindowText), QColor(Qt::red));
}

// Covers an image alone, a title alone, and both together.
void tst_Button::sizeToFitTakesWhatIsShown_data()
{
    QTest::addColumn<bool>("image");
    QTest::addColumn<QString>("title");
    QTest::newRow("image alone") << true << QString();
    QTest::newRow("title alone") << false << QStringLiteral("登录");
    QTest::newRow("image and title") << true << QStringLiteral("登录");
}

// A button sized to fit is as wide as its image and title together: no point
// short (its image would lose its last column) and none to spare.
void tst_Button::sizeToFitTakesWhatIsShown()
{
    QFETCH(bool, image);
    QFETCH(QString, title);
    Button button;
    const QPixmap pixmap = Images::named(QStringLiteral("navigation_back"));
    QVERIFY(!pixmap.isNull());
    if (image)
        button.setImage(pixmap);
    if (!title.isEmpty())
        button.setTitle(title);
    button.sizeToFit();
    // The expected width is image width plus title width with no gap, and the height is the taller
    // of the two. A title alone gives its text size, measured with TextShowMnemonic.
    const QSize imageSize = image ? pixmap.deviceIndependentSize().toSize() : QSize(0, 0);
    const QSize titleSize = title.isEmpty() ? QSize(0, 0) : button.fontMetrics().size(Qt::TextShowMnemonic, title);
    QCOMPARE(button.size(), QSize(imageSize.width() + titleSize.width(), qMax(imageSize.height(), titleSize.height())));
}

void tst_Button::textTooWideIsShortened_data()
{
    QTest::addColumn<bool>("label"); // a label, else a button
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("shortened");

    // At an 18-pixel font, 3 characters need about 54 pixels and fit in 120. This 14-character
    // text needs about 252 and cannot fit.
    const QString longText = QStringLiteral("新能源汽车与充电桩储能产业链");
    QTest::newRow("button, title fits") << false << QStringLiteral("新能源") << false;
    QTest::newRow("button, title too wide") << false << longText << true;
    QTest::newRow("label, text fits") << true << QStringLiteral("新能源") << false;
    QTest::newRow("label, text too wide") << true << longText << true;
}

void tst_Button::textTooWideIsShortened()
{
    QFETCH(bool, label);
    QFETCH(QString, text);
    QFETCH(bool, shortened);

    const QColor ink(0x35, 0x35, 0x35);
    const QColor paper(Qt::white);
    QFont font;
    font.setPixelSize(18);
    std::unique_ptr<QWidget> widget;
    if (label) {
        auto *l = new Label(text);
        l->setFont(font);
        l->setTextColor(ink);
        l->setBackgroundColor(paper);
        l->setTextAlignment(Qt::AlignCenter);
        widget.reset(l);
    } else {
        auto *b = new Button;
        b->setTitle(text);
        b->setTitleFont(font);
        b->setTitleColor(ink);
        b->setBackgroundColor(paper);
        widget.reset(b);
    }
    // 120x30 is wide enough for the short text but forces the long one to be shortened.
    widget->resize(120, 30);
    const PaintedText::Reading reading = PaintedText::read(widget->grab().toImage(), ink, paper);
    QVERIFY(reading.hasInk);
    // Never cut at an edge; shortened with an ellipsis exactly when the text needs more room.
    QVERIFY(!reading.touchesLeft);
    QVERIFY(!reading.touchesRight);
    // An ellipsis column of -1 means no ellipsis was found, so its presence must match the row's
    // shortened flag.
    QCOMPARE(reading.ellipsisColumn >= 0, shortened);
    if (shortened) {
        // A label keeps the start of its text; a button both ends, as the phone's do.
        if (label)
            QVERIFY(reading.ellipsisColumn > 120 * 2 / 3);
        else
            QVERIFY(reading.ellipsisColumn > 120 / 4 && reading.ellipsisColumn < 120 * 3 / 4);
    }
}

// The moc output included after this is needed because the Q_OBJECT test class is declared in this
// .cpp.
VELKO_TEST_MAIN(tst_Button)
#include "tst_button.moc"
