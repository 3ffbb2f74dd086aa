#include "platform/system/DesktopNotifier.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QVariantMap>

namespace {
const QString kService = QStringLiteral("org.freedesktop.Notifications");
const QString kPath = QStringLiteral("/org/freedesktop/Notifications");
} // namespace

bool DesktopNotifier::isAvailable()
{
    // Connecting to an address that is not set would try to autolaunch a bus.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS"))
        return false;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(kService).value();
}

bool DesktopNotifier::show(const QString &summary, const QString &body)
{
    if (!isAvailable())
        return false;
    QDBusMessage message = QDBusMessage::createMethodCall(kService, kPath, kService, QStringLiteral("Notify"));
    message << QCoreApplication::applicationName() << uint(0) << QString() << summary << body << QStringList()
            << QVariantMap() << int(-1);
    // Not waited for: a slow notification daemon must not stall the window.
    return QDBusConnection::sessionBus().send(message);
}
