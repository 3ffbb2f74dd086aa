#pragma once

#include "platform/ui/NavigationController.h"

// The application's navigation stack: the brand-red bar with white titles and
// buttons, no hairline and no back titles (set once for every bar of the process),
// and a "navigation_back" image button on every screen pushed above the first.
// Pushes always slide, whatever the caller asks.
class QNNavigationController : public NavigationController
{
    Q_OBJECT
public:
    explicit QNNavigationController(QObject *parent = nullptr);
    explicit QNNavigationController(ViewController *root, QObject *parent = nullptr);

    // The bar look; runs once per process (every constructor asks).
    static void initializeAppearance();

    // Slides, whatever `animated` asks: every screen of the application arrives the same way.
    bool pushViewController(ViewController *controller, bool animated) override;
    void back();

protected:
    void didAcceptPush(ViewController *controller) override;
};
