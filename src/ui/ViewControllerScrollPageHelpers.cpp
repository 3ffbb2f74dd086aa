/*
 * Stores a page's hosting screen as a weak QPointer in a dynamic property, so ViewController needs
 * no field of its own for it.
 */
#include "ui/ViewControllerScrollPageHelpers.h"

#include "platform/ui/ViewController.h"

#include <QPointer>
#include <QVariant>

namespace {
constexpr char kScrollPageParentProperty[] = "qn_scrollPageParentViewController";
}

namespace qn {

ViewController *scrollPageParentViewController(const ViewController *controller)
{
    if (!controller)
        return nullptr;
    // An unset property converts to a null QPointer and reads back null.
    return controller->property(kScrollPageParentProperty).value<QPointer<ViewController>>().data();
}

void setScrollPageParentViewController(ViewController *controller, ViewController *parent)
{
    // A null controller is ignored, and a null parent stores a null pointer.
    if (!controller)
        return;
    controller->setProperty(kScrollPageParentProperty, QVariant::fromValue(QPointer<ViewController>(parent)));
}

} // namespace qn
