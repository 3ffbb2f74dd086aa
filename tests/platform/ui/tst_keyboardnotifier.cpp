/*
 * Tests that KeyboardNotifier posts keyboard show and hide notifications through
 * NotificationCenter's default center as the focus moves onto, between and off text inputs. Each
 * test first makes the notifier's singleton exist. It then builds a 375 by 667 window of inputs
 * and only then adds an observer that records notifications whose names start with kKeyboard, so
 * the log holds just what the checked focus changes cause. Posted frames are compared with the
 * window's bottom edge for a set keyboard height, alongside the notifier's own visible flag and
 * frame.
 */
#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyboardNotifier.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTextEdit>
#include <QtTest>

class tst_KeyboardNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void focusOnTextInputShowsAndHides_data();
    void focusOnTextInputShowsAndHides();
    void inputLosingTheFocus_data();
    void inputLosingTheFocus();
};

void tst_KeyboardNotifier::focusOnTextInputShowsAndHides_data()
{
    QTest::addColumn<int>("height");
    // Nothing to make room for: the frame lies along the window's bottom edge.
    QTest::newRow("the desktop's keyboard") << 0;
    // On the 667-high window a 216-high keyboard's end frame starts at y 451 (667 - 216) and spans
    // the full 375 width.
    QTest::newRow("a phone's keyboard, as screen tests play it") << 216;
}

void tst_KeyboardNotifier::focusOnTextInputShowsAndHides()
{
    QFETCH(int, height);
    // The height is static state, so each row must start from 0; the guard below puts it back even
    // when a check fails and returns early.
    QCOMPARE(KeyboardNotifier::keyboardHeight(), 0);
    KeyboardNotifier::setKeyboardHeight(height);
    const auto desktop = qScopeGuard([] { KeyboardNotifier::setKeyboardHeight(0); });
    // Touches the singleton so it exists before the first focus change below.
    KeyboardNotifier::instance();
    QWidget window;
    window.resize(375, 667);
    auto *line = new QLineEdit(&window);
    auto *text = new QTextEdit(&window);
    // A read-only line edit counts as no text input: moving the focus to it hides the keyboard.
    auto *readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto *button = new QPushButton(&window);
    // The button holds the focus at the start, so the test begins with no text input focused and
    // the keyboard hidden.
    button->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();
    // Lets that first focus change settle before the observer is added, so none of it is recorded.
    QCoreApplication::processEvents();

    QStringList names;
    QList<QVariantMap> infos;
    QObject context;
    NotificationCenter::defaultCenter().addObserver(QString(), &context, [&](const Notification &n) {
        if (n.name.startsWith(QLatin1String("kKeyboard"))) {
            names << n.name;
            infos << n.userInfo;
        }
    });

    line->setFocus();
    // Will-show is already posted when setFocus returns; did-show comes later from the event loop,
    // hence the wait on the next line.
    QCOMPARE(names, QStringList{kKeyboardWillShowNotification});
    QTRY_COMPARE(names, (QStringList{kKeyboardWillShowNotification, kKeyboardDidShowNotification}));
    // The keyboard starts just below the window (y 667) and ends resting on its bottom edge; with
    // height 0 both are empty strips at those edges.
    QCOMPARE(infos.first().value(kKeyboardFrameEndUserInfoKey).toRect(), QRect(0, 667 - height, 375, height));
    QCOMPARE(infos.first().value(kKeyboardFrameBeginUserInfoKey).toRect(), QRect(0, 667, 375, height));
    QCOMPARE(KeyboardNotifier::instance().keyboardFrame(), QRect(0, 667 - height, 375, height));
    QVERIFY(KeyboardNotifier::instance().isKeyboardVisible());

    // From one text input to another: the keyboard stays.
    text->setFocus();
    QCoreApplication::processEvents();
    // Still the one show pair: a move between text inputs posts nothing.
    QCOMPARE(names.size(), 2);

    readOnly->setFocus();
    QTRY_COMPARE(names.mid(2), (QStringList{kKeyboardWillHideNotification, kKeyboardDidHideNotification}));
    // The hide's end frame is back below the window, the show's begin frame.
    QCOMPARE(infos.at(2).value(kKeyboardFrameEndUserInfoKey).toRect(), QRect(0, 667, 375, height));
    QVERIFY(!KeyboardNotifier::instance().isKeyboardVisible());
}

void tst_KeyboardNotifier::inputLosingTheFocus_data()
{
    // kind picks the widget, destroyed whether it is deleted or only disabled, hides whether a
    // will/did-hide pair is expected.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("destroyed");
    QTest::addColumn<bool>("hides");

    // A dying input's destructor clears the focus: observers would be called into
    // what is being destroyed, so nothing is posted.
    QTest::newRow("line edit destroyed") << "line" << true << false;
    QTest::newRow("text edit destroyed") << "text" << true << false;
    QTest::newRow("plain text edit destroyed") << "plain" << true << false;
    // Disabled, it is no text input any more either, but alive: the keyboard goes down.
    QTest::newRow("text edit disabled") << "text" << false << true;
}

void tst_KeyboardNotifier::inputLosingTheFocus()
{
    QFETCH(QString, kind);
    QFETCH(bool, destroyed);
    QFETCH(bool, hides);

    KeyboardNotifier::instance();
    QWidget window;
    window.resize(375, 667);
    // Any kind other than "line" or "text" makes a QPlainTextEdit.
    QWidget *input = kind == u"line" ? static_cast<QWidget *>(new QLineEdit(&window))
                   : kind == u"text" ? static_cast<QWidget *>(new QTextEdit(&window))
                                     : static_cast<QWidget *>(new QPlainTextEdit(&window));
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    input->setFocus();
    QTRY_VERIFY(KeyboardNotifier::instance().isKeyboardVisible());

    QStringList names;
    QObject context;
    // Added only once the keyboard is up, so only what the loss of focus and the next input cause
    // is recorded.
    NotificationCenter::defaultCenter().addObserver(QString(), &context, [&](const Notification &n) {
        if (n.name.startsWith(QLatin1String("kKeyboard")))
            names << n.name;
    });
    if (destroyed)
        delete input;
    else
        input->setEnabled(false);
    // In both cases the flag and frame are cleared at once, before any event is processed; the
    // frame becomes an empty QRect.
    QVERIFY(!KeyboardNotifier::instance().isKeyboardVisible());
    QCOMPARE(KeyboardNotifier::instance().keyboardFrame(), QRect());
    // Gives any deferred did-hide the chance to arrive before the log is compared.
    QCoreApplication::processEvents();
    const QStringList expected = hides ? QStringList{kKeyboardWillHideNotification, kKeyboardDidHideNotification}
                                       : QStringList();
    QCOMPARE(names, expected);

    // The next input brings the keyboard up as usual.
    auto *next = new QLineEdit(&window);
    next->show();
    next->setFocus();
    QTRY_VERIFY(KeyboardNotifier::instance().isKeyboardVisible());
    QCOMPARE(names.last(), QStringLiteral("kKeyboardWillShowNotification"));
    next->clearFocus();
    // Clearing the focus leaves no text input focused, and the keyboard goes down again.
    QTRY_VERIFY(!KeyboardNotifier::instance().isKeyboardVisible());
}

VELKO_TEST_MAIN(tst_KeyboardNotifier)
#include "tst_keyboardnotifier.moc"
