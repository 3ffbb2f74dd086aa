/*
 * Sets the process-wide bar appearance once, then builds a navigation stack whose pushes always
 * animate and whose every screen above the first gets a back image button that pops with
 * animation.
 */
#include "ui/QNNavigationController.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "ui/BarButtonItemHelpers.h"

#include <QVersionNumber>

QNNavigationController::QNNavigationController(QObject *parent)
    : NavigationController(parent)
{
    initializeAppearance();
}

QNNavigationController::QNNavigationController(ViewController *root, QObject *parent)
    : NavigationController(parent)
{
    initializeAppearance();
    // Through this class's push, so the root is treated as the first screen of the stack.
    if (root)
        pushViewController(root, false);
}

void QNNavigationController::initializeAppearance()
{
    // A function-local static is initialised once per process however many constructors run; the
    // lambda's return value exists only to trigger that.
    static const bool once = [] {
        NavigationBar::Appearance &look = NavigationBar::appearance();
        const QColor brand = qn::colorWithHexString(QStringLiteral("ed3232"));
        look.backgroundColor = brand;
        look.tintColor = Qt::white;
        look.titleColor = Qt::white;
        look.titleFont = qn::pingFangSCMediumOrSystemFontOfSize(W(20));
        look.showsShadow = false;
        look.showsBackTitle = false;
        // On systems older than 8.0 the translucency flag keeps the appearance's default.
        if (QVersionNumber::fromString(Device::systemVersion()) >= QVersionNumber(8, 0))
            look.translucent = false;
        return true;
    }();
    Q_UNUSED(once)
}

bool QNNavigationController::pushViewController(ViewController *controller, bool /*animated*/)
{
    return NavigationController::pushViewController(controller, true);
}

// Runs with the pushed screen already counted in the stack, so a size above one means a screen
// lies beneath it.
void QNNavigationController::didAcceptPush(ViewController *controller)
{
    // The first screen of a stack has nowhere to go back to.
    if (viewControllers().size() > 1)
        controller->navigationItem()->setLeftBarButtonItem(
            qn::barButtonItemWithImageName(QStringLiteral("navigation_back"), this, [this] { back(); }));
}

void QNNavigationController::back()
{
    popViewControllerAnimated(true);
}
