/*
 * Keeps one process-wide application object, reached through sharedApplication, that turns the key
 * window's show, hide and minimise events into active, inactive and background states reported to
 * a delegate. It also shows local notification firings, writes the badge count into the window
 * title and hands out a push token kept in the keychain. launch must run first: it connects the
 * scheduler, stores the delegate and holds back window events while the delegate's launching
 * callback runs.
 */
#include "platform/system/Application.h"

#include "platform/foundation/Keychain.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/Paths.h"
#include "platform/system/DesktopNotifier.h"
#include "platform/ui/ProgressHUD.h"

#include <QCoreApplication>
#include <QEvent>
#include <QRandomGenerator>
#include <QTimer>
#include <QWidget>
#include <QWindowStateChangeEvent>

namespace {
// Owns the single instance; resetSharedApplication destroys it so the next sharedApplication call
// builds a fresh one.
std::unique_ptr<Application> &instance()
{
    static std::unique_ptr<Application> application;
    return application;
}

// The push token is a device secret: keychain only.
const QString kDeviceTokenItem = QStringLiteral("platform.remoteNotificationDeviceToken");
// A kept token of any other size counts as absent.
constexpr int kDeviceTokenLength = 32;
const QString kPushErrorDomain = QStringLiteral("com.velko.platform.push");
constexpr int kPushErrorNoStorage = 3000;
constexpr double kInAppNotificationSeconds = 3.0;
} // namespace

Application &Application::sharedApplication()
{
    auto &app = instance();
    if (!app)
        app.reset(new Application);
    return *app;
}

void Application::resetSharedApplication()
{
    instance().reset();
    LocalNotificationScheduler::resetShared();
}

Application::Application() = default;

// Stored as a QObject pointer and cast back; makeKeyAndVisible only ever stores a QWidget or null.
QWidget *Application::keyWindow() const
{
    return static_cast<QWidget *>(m_keyWindowObject.data());
}

Application::~Application()
{
    // Detaches the filter so the window no longer calls into this object once it is gone.
    if (QWidget *window = keyWindow())
        window->removeEventFilter(this);
}

bool Application::launch(ApplicationDelegate *delegate, const QVariantMap &launchOptions)
{
    // A second launch is refused with false, without calling the delegate again.
    if (m_launched)
        return false;
    m_launched = true;
    // Services schedule reminders on the shared scheduler directly; its firings
    // reach the user through this object.
    localNotificationScheduler();
    m_delegate = delegate;
    // While set, eventFilter ignores the key window, so showing it inside the launching callback
    // changes no state; the check after the callback activates it once instead.
    m_launching = true;
    // Without a delegate, launching succeeds.
    const bool result = delegate ? delegate->didFinishLaunchingWithOptions(*this, launchOptions) : true;
    m_launching = false;
    if (QWidget *window = keyWindow(); window && window->isVisible() && !window->isMinimized())
        becomeActive();
    return result;
}

void Application::makeKeyAndVisible(QWidget *window)
{
    // The same window again changes nothing, so its filter is not installed twice and its title,
    // which may already carry the badge suffix, is not captured as the base.
    if (keyWindow() == window)
        return;
    if (QWidget *previous = keyWindow())
        previous->removeEventFilter(this);
    m_keyWindowObject = window;
    if (!window)
        return;
    // updateWindowTitle always builds from this base, so the badge suffix never piles up.
    m_baseTitle = window->windowTitle();
    window->installEventFilter(this);
    updateWindowTitle();
    window->show();
}

void Application::setApplicationIconBadgeNumber(int number)
{
    // Negative counts clamp to 0, which drops the suffix; an unchanged count emits no signal.
    number = std::max(0, number);
    if (number == m_badge)
        return;
    m_badge = number;
    updateWindowTitle();
    Q_EMIT badgeNumberChanged(number);
}

void Application::updateWindowTitle()
{
    QWidget *window = keyWindow();
    if (!window)
        return;
    // Example: base "Mail" with badge 3 gives "Mail (3)"; at 0 the bare base title returns.
    window->setWindowTitle(m_badge > 0 ? QStringLiteral("%1 (%2)").arg(m_baseTitle).arg(m_badge) : m_baseTitle);
}

LocalNotificationScheduler &Application::localNotificationScheduler()
{
    LocalNotificationScheduler &scheduler = LocalNotificationScheduler::shared();
    // Comparing addresses connects each scheduler instance once, so firings are not handled twice;
    // after the shared scheduler is reset, the new one is connected on next use.
    if (m_scheduler != &scheduler) {
        m_scheduler = &scheduler;
        connect(&scheduler, &LocalNotificationScheduler::notificationFired, this, &Application::localNotificationFired);
    }
    return scheduler;
}

QList<LocalNotification> Application::scheduledLocalNotifications() const
{
    // The const_cast is needed because fetching the scheduler may connect its signal, which
    // changes this object.
    return const_cast<Application *>(this)->localNotificationScheduler().scheduledLocalNotifications();
}

void Application::scheduleLocalNotification(const LocalNotification &notification)
{
    localNotificationScheduler().scheduleLocalNotification(notification);
}

void Application::cancelAllLocalNotifications()
{
    localNotificationScheduler().cancelAllLocalNotifications();
}

void Application::localNotificationFired(const LocalNotification &notification)
{
    // In front, the application itself decides what the badge says.
    if (m_state != StateActive && notification.applicationIconBadgeNumber > 0)
        setApplicationIconBadgeNumber(notification.applicationIconBadgeNumber);
    if (!notification.alertBody.isEmpty()) {
        // A desktop notification is used only when enabled and the notifier reports success;
        // otherwise an in-app HUD shows the text and dismisses after 3 seconds.
        const bool shown = m_desktopNotifications
            && DesktopNotifier::show(QCoreApplication::applicationName(), notification.alertBody);
        if (!shown) {
            ProgressHUD::showInfo(notification.alertBody);
            ProgressHUD::dismissWithDelay(kInAppNotificationSeconds);
        }
    }
    if (auto *d = m_delegate.get())
        d->didReceiveLocalNotification(*this, notification);
}

void Application::registerUserNotificationSettings(int types)
{
    // Only the badge, sound and alert bits are kept; any other bits passed are dropped.
    m_notificationTypes = types & (TypeBadge | TypeSound | TypeAlert);
}

QByteArray Application::remoteNotificationDeviceToken()
{
    QByteArray token = Keychain::dataForKey(kDeviceTokenItem);
    if (token.size() == kDeviceTokenLength)
        return token;
    if (!Keychain::keepsChanges()) {
        // The device's token may be kept where this run cannot write (a keyring that
        // stayed locked at the start): one made now would be another device's for the
        // push server, and gone with the run. The kept one, once the keyring opens.
        token = Keychain::storedDataForKey(kDeviceTokenItem);
        return token.size() == kDeviceTokenLength ? token : QByteArray();
    }
    // A fresh random token: 32 bytes filled as eight 32-bit words from the system generator.
    token.resize(kDeviceTokenLength);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(token.data()), kDeviceTokenLength / 4);
    // When the keychain refuses the write, the result is empty, so registration reports failure
    // instead of handing out a token the next run would not find.
    if (!Keychain::setData(token, kDeviceTokenItem))
        return {};
    return token;
}

void Application::registerForRemoteNotifications()
{
    // The push service answers later, never inside the call.
    QTimer::singleShot(0, this, [this] {
        // Delegate and token are read when the timer fires; the token is fetched even without a
        // delegate, which may create and store one.
        auto *d = m_delegate.get();
        const QByteArray token = remoteNotificationDeviceToken();
        if (!d)
            return;
        if (token.isEmpty()) {
            d->didFailToRegisterForRemoteNotificationsWithError(
                *this, Error(kPushErrorDomain, kPushErrorNoStorage,
                             {{QString::fromLatin1(kLocalizedDescriptionKey),
                               QStringLiteral("the device token could not be stored")}}));
            return;
        }
        d->didRegisterForRemoteNotificationsWithDeviceToken(*this, token);
    });
}

void Application::receiveRemoteNotification(const QVariantMap &payload, bool userOpened,
                                            ApplicationDelegate::FetchCompletionHandler completionHandler)
{
    auto *d = m_delegate.get();
    // A notification the user did not open changes no state; without a delegate the handler still
    // runs, told there was no data.
    if (!userOpened) {
        if (d)
            d->didReceiveRemoteNotification(*this, payload, std::move(completionHandler));
        else if (completionHandler)
            completionHandler(ApplicationDelegate::BackgroundFetchResultNoData);
        return;
    }
    // Opening a notification brings the window up: the delegate hears of it while
    // the application is inactive, then the application becomes active.
    const bool fromBackground = m_state == StateBackground;
    if (m_state == StateActive && d)
        d->applicationWillResignActive(*this);
    if (fromBackground && d)
        d->applicationWillEnterForeground(*this);
    setState(StateInactive);
    if (QWidget *window = keyWindow(); window && (window->isMinimized() || !window->isVisible())) {
        // The filter is taken off around showNormal so the events it raises do not activate the
        // application before the delegate sees the payload; becomeActive below does that once.
        window->removeEventFilter(this);
        window->showNormal();
        window->installEventFilter(this);
    }
    if (d)
        d->didReceiveRemoteNotification(*this, payload, std::move(completionHandler));
    else if (completionHandler)
        completionHandler(ApplicationDelegate::BackgroundFetchResultNoData);
    becomeActive();
}

bool Application::openURL(const QString &urlText, const QString &sourceApplication)
{
    const QString text = urlText.trimmed();
    // A malformed text or one without a scheme is refused before the delegate is asked.
    const QUrl url(text, QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        return false;
    auto *d = m_delegate.get();
    if (!d)
        return false;
    // The delegate gets the parsed URL and, under kApplicationOpenURLTextKey, the trimmed text.
    return d->openURL(*this, url, sourceApplication,
                      QVariantMap{{QString::fromLatin1(kApplicationOpenURLTextKey), text}});
}

void Application::becomeActive()
{
    // Repeated calls send no second didBecomeActive.
    if (m_state == StateActive)
        return;
    setState(StateActive);
    if (auto *d = m_delegate.get())
        d->applicationDidBecomeActive(*this);
}

void Application::enterForeground()
{
    // Only a backgrounded application can come to the foreground; from inactive, becomeActive is
    // the path.
    if (m_state != StateBackground)
        return;
    if (auto *d = m_delegate.get())
        d->applicationWillEnterForeground(*this);
    setState(StateInactive);
    becomeActive();
}

void Application::enterBackground()
{
    if (m_state == StateBackground)
        return;
    auto *d = m_delegate.get();
    if (m_state == StateActive && d)
        d->applicationWillResignActive(*this);
    // Passing through inactive lets observers of applicationStateChanged see both steps from
    // active.
    setState(StateInactive);
    setState(StateBackground);
    if (d)
        d->applicationDidEnterBackground(*this);
}

void Application::setState(State state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT applicationStateChanged(state);
}

bool Application::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *window = keyWindow();
    // Other objects, and every event while launching, go to the base handling untouched.
    if (!window || watched != window || m_launching)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::WindowStateChange:
        // Minimising goes to background; a restore of a visible window from background comes back
        // to foreground. A restore while inactive waits for a Show.
        if (window->isMinimized())
            enterBackground();
        else if (m_state == StateBackground && window->isVisible())
            enterForeground();
        break;
    case QEvent::Show:
        // Shows before launch has begun are ignored; launch itself activates a window that is
        // already showing.
        if (m_launched && !window->isMinimized()) {
            if (m_state == StateBackground)
                enterForeground();
            else
                becomeActive();
        }
        break;
    case QEvent::Hide:
        enterBackground();
        break;
    default:
        break;
    }
    // Events are never consumed; the window still receives them.
    return QObject::eventFilter(watched, event);
}
