#include "app/QNAppDelegate.h"
#include "app/QNTabBarController.h"
#include "core/foundation/QNKeyboardStateListener.h"
#include "live/QNLiveMessagesViewController.h"
#include "platform/foundation/Keychain.h"
#include "platform/foundation/ProcessEnvironment.h"
#include "platform/foundation/SystemTranslations.h"
#include "platform/net/NetworkReachability.h"
#include "platform/system/Application.h"
#include "platform/system/SecretServiceKeychain.h"
#include "platform/system/SingleInstance.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/web/WebView.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLoggingCategory>
#include <QTextStream>
#include <QTimer>
#include <QUrl>
#include <QWidget>

#include <thread>
#include <utility>

namespace {
// What later starts hand over, by scheme and host only (an address may carry a
// sign-in's code): QT_LOGGING_RULES="velko.instance.info=true".
Q_LOGGING_CATEGORY(lcInstance, "velko.instance", QtWarningMsg)

// The first argument that reads as an absolute URL ("velko://replay").
QString urlArgument(const QStringList &arguments)
{
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString &a = arguments.at(i);
        if (a.startsWith(QLatin1Char('-')))
            continue;
        const QUrl url(a, QUrl::StrictMode);
        if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1)
            return a;
    }
    return {};
}
} // namespace

int main(int argc, char *argv[])
{
    // Without a display the application still starts, drawing off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        ProcessEnvironment::setForThisProcessOnly("QT_QPA_PLATFORM", "offscreen");
        QTextStream(stderr) << "velko: no display found, running with the offscreen platform\n";
    }
    WebView::prepareProcess();
    // What the first screen needs and the display does not: loaded on a helper thread
    // while this one connects to the display and loads its platform plugin.
    const QString pluginsPath = QLibraryInfo::path(QLibraryInfo::PluginsPath);
    std::jthread warmUp([pluginsPath] {
        Fonts::loadSystemConfiguration();
        NetworkReachability::loadBackends(pluginsPath);
    });
    QApplication app(argc, argv);
    // The first screen's images render on another while this one builds the window.
    std::jthread firstImages([] {
        Images::prepare(QNTabBarController::tabImageNames() + QNTabBarController::tabSelectedImageNames()
                        + QNLiveMessagesViewController::imageNamesShownFirst());
    });
    QCoreApplication::setApplicationName(QStringLiteral("velko"));
    QCoreApplication::setOrganizationName(QStringLiteral("velko"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELKO_VERSION));
    // Qt's own windows (the photo library's file dialog) speak the application's language.
    if (!SystemTranslations::install())
        QTextStream(stderr) << "velko: Qt's Chinese texts (qtbase_zh_CN.qm) are not installed; its dialogs stay in English\n";

    const QString url = urlArgument(QCoreApplication::arguments());

    QNAppDelegate delegate;
    Application &application = Application::sharedApplication();
    // What a later start hands over: taken from the moment the instance listens, and
    // kept until the window is there.
    bool launched = false;
    QStringList handedOver;
    const auto takeMessage = [&application](const QString &message) {
        const QUrl handed(message);
        qCInfo(lcInstance, "taking what a later start handed over: %s",
               qPrintable(message == QLatin1String("activate") ? message : handed.scheme() + QStringLiteral("://") + handed.host()));
        if (QWidget *window = application.keyWindow()) {
            if (window->isMinimized())
                window->showNormal();
            window->raise();
            window->activateWindow();
        }
        if (message != QLatin1String("activate"))
            application.openURL(message, QStringLiteral("velko"));
    };
    // One instance per data folder: a second "velko URL" hands its URL over and leaves.
    SingleInstance instance(SingleInstance::defaultServerName());
    QObject::connect(&instance, &SingleInstance::messageReceived, &application,
                     [&launched, &handedOver, &takeMessage](const QString &message) {
                         if (launched)
                             takeMessage(message);
                         else
                             handedOver << message;
                     });
    if (!instance.listen()) {
        const QString message = url.isEmpty() ? QStringLiteral("activate") : url;
        if (SingleInstance::sendMessage(instance.serverName(), message)) {
            QTextStream(stdout) << "velko: handed over to the running instance\n";
            return 0;
        }
        QTextStream(stderr) << "velko: could not take the instance socket; URLs from other instances will not arrive\n";
    }

    // The keyboard listener must exist before any screen asks it.
    QNKeyboardStateListener::sharedListener();

    // Secrets go to the desktop's Secret Service when one answers, before anything
    // reads them: the launch waits for its answer (within the keychain's deadline),
    // with the event loop running.
    SecretServiceKeychain::install(Keychain::kStartDeadlineMs, [&](bool) {
        QVariantMap launchOptions;
        if (!url.isEmpty())
            launchOptions.insert(QStringLiteral("URL"), url);
        // Done before the first font is asked for: Qt's font database would otherwise read
        // fontconfig's configuration a second time beside it.
        warmUp.join();
        application.launch(&delegate, launchOptions);
        launched = true;
        if (!url.isEmpty())
            QTimer::singleShot(0, &application, [&application, url] { application.openURL(url); });
        for (const QString &message : std::exchange(handedOver, {}))
            takeMessage(message);
    }, &QNAppDelegate::keyringUnlockedLate);

    const int status = app.exec();
    // The application object's timers go before the event loop's thread data does.
    Application::sharedApplication().setDelegate(nullptr);
    Application::resetSharedApplication();
    return status;
}
