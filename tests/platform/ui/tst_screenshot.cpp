/*
 * Shows a tab shell in a window, then checks that Screenshot::save writes nothing while both
 * environment variables are unset, and that with VELKO_SCREENSHOT_DIR set it writes a PNG named
 * from the label into that directory.
 */
#include "platform/ui/NavigationController.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QImage>
#include <QTemporaryDir>
#include <QtTest>

class tst_Screenshot : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void savesOnlyWhenAsked();
};

void tst_Screenshot::savesOnlyWhenAsked()
{
    Window window;
    auto *tabs = new TabBarController;
    auto *root = new ViewController;
    root->setTitle(QStringLiteral("直播池"));
    tabs->setViewControllers({new NavigationController(root)});
    window.setRootViewController(tabs);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    qunsetenv("VELKO_SCREENSHOT_DIR");
    qunsetenv("VELKO_SCREENSHOTS");
    QVERIFY(Screenshot::save(&window, QStringLiteral("shell")).isEmpty());

    QTemporaryDir dir;
    qputenv("VELKO_SCREENSHOT_DIR", dir.path().toUtf8());
    const QString path = Screenshot::save(&window, QStringLiteral("tab shell/first"));
    // Space and slash in the label both become underscores, so "tab shell/first" gives
    // tab_shell_first.png.
    QCOMPARE(path, dir.filePath(QStringLiteral("tab_shell_first.png")));
    const QImage image(path);
    // Dividing by the device pixel ratio compares logical size, so on a 2x screen a 750 by 1334
    // image still equals 375 by 667.
    QCOMPARE(image.size() / image.devicePixelRatio(), QSize(375, 667));
    qunsetenv("VELKO_SCREENSHOT_DIR");
}

VELKO_TEST_MAIN(tst_Screenshot)
#include "tst_screenshot.moc"
