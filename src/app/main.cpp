#include "core/foundation/QNKeyboardStateListener.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMainWindow>
#include <QTextStream>

int main(int argc, char *argv[])
{
    // Without a display the application still starts, drawing off screen.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY")
        && qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QTextStream(stderr) << "velko: no display found, running with the offscreen platform\n";
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velko"));
    QCoreApplication::setOrganizationName(QStringLiteral("velko"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELKO_VERSION));
    // The keyboard listener must exist before any screen asks it.
    QNKeyboardStateListener::sharedListener();

    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Velko"));
    window.resize(375, 667);
    window.show();
    return app.exec();
}
