#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/KeyboardNotifier.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

class tst_KeyboardNotifier : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void focusOnTextInputShowsAndHides();
};

void tst_KeyboardNotifier::focusOnTextInputShowsAndHides()
{
    KeyboardNotifier::instance();
    QWidget window;
    window.resize(375, 667);
    auto *line = new QLineEdit(&window);
    auto *text = new QTextEdit(&window);
    auto *readOnly = new QLineEdit(&window);
    readOnly->setReadOnly(true);
    auto *button = new QPushButton(&window);
    button->setFocusPolicy(Qt::StrongFocus);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    button->setFocus();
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
    QCOMPARE(names, QStringList{kKeyboardWillShowNotification});
    QTRY_COMPARE(names, (QStringList{kKeyboardWillShowNotification, kKeyboardDidShowNotification}));
    QCOMPARE(infos.first().value(kKeyboardFrameEndUserInfoKey).toRect(), QRect(0, 667 - 216, 375, 216));
    QCOMPARE(infos.first().value(kKeyboardFrameBeginUserInfoKey).toRect(), QRect(0, 667, 375, 216));
    QVERIFY(KeyboardNotifier::instance().isKeyboardVisible());

    // From one text input to another: the keyboard stays.
    text->setFocus();
    QCoreApplication::processEvents();
    QCOMPARE(names.size(), 2);

    readOnly->setFocus();
    QTRY_COMPARE(names.mid(2), (QStringList{kKeyboardWillHideNotification, kKeyboardDidHideNotification}));
    QCOMPARE(infos.at(2).value(kKeyboardFrameEndUserInfoKey).toRect(), QRect(0, 667, 375, 216));
    QVERIFY(!KeyboardNotifier::instance().isKeyboardVisible());
}

QTEST_MAIN(tst_KeyboardNotifier)
#include "tst_keyboardnotifier.moc"
