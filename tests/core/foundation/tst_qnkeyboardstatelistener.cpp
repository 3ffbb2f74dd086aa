/*
 * Checks that QNKeyboardStateListener::sharedListener returns one instance. Fetching it first
 * registers one observer each for the keyboard did-show and will-hide notifications on the default
 * NotificationCenter. After that, visibility follows the posted notifications. Repeated shows or
 * hides leave the state as it is, and a notification posted under a different name does not change
 * it.
 */
#include "core/foundation/QNKeyboardStateListener.h"
#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/NotificationCenter.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNKeyboardStateListener : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void followsShowAndHide();
};

void tst_QNKeyboardStateListener::followsShowAndHide() {
    auto &center = NotificationCenter::defaultCenter();
    // Before the listener exists nobody listens.
    QCOMPARE(center.observerCount(QLatin1String(kKeyboardDidShowNotification)), 0);

    // This first fetch is what registers the observers, so the observer count moves from 0 to 1.
    QNKeyboardStateListener &listener = QNKeyboardStateListener::sharedListener();
    QCOMPARE(&listener, &QNKeyboardStateListener::sharedListener());
    QVERIFY(!listener.isVisible());
    QCOMPARE(center.observerCount(QLatin1String(kKeyboardDidShowNotification)), 1);
    QCOMPARE(center.observerCount(QLatin1String(kKeyboardWillHideNotification)), 1);

    center.post(QLatin1String(kKeyboardDidShowNotification));
    QVERIFY(listener.isVisible());
    center.post(QLatin1String(kKeyboardDidShowNotification));
    QVERIFY(listener.isVisible());
    // The name is posted as a plain literal rather than through the header constants, and
    // visibility must stay as it was.
    center.post(QStringLiteral("kKeyboardWillShowNotification"));
    QVERIFY(listener.isVisible());
    center.post(QLatin1String(kKeyboardWillHideNotification));
    QVERIFY(!listener.isVisible());
    center.post(QLatin1String(kKeyboardWillHideNotification));
    QVERIFY(!listener.isVisible());
}

VELKO_TEST_GUILESS_MAIN(tst_QNKeyboardStateListener)
#include "tst_qnkeyboardstatelistener.moc"
