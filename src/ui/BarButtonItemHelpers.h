#pragma once

#include <QColor>
#include <QMargins>
#include <QString>
#include <functional>

class BarButtonItem;
class QObject;

// Navigation bar items whose custom view is a plain button. The action runs on a
// click only while `target` exists (a null target: the button does nothing), so an
// item can outlive the screen that made it without calling into it.
namespace qn {

// A 40 × 30 point button showing the named image in the normal and pressed states,
// centred and then moved by `imageEdgeInsets` (a negative left inset moves it left
// by that much, a negative top inset up).
BarButtonItem *barButtonItemWithImageName(const QString &imageName, const QMargins &imageEdgeInsets, QObject *target,
                                          std::function<void()> selector);
// The same with the image moved 20 points toward the leading edge (left inset -20).
BarButtonItem *barButtonItemWithImageName(const QString &imageName, QObject *target, std::function<void()> selector);
// A button titled in the 15-point system font, sized to its title.
BarButtonItem *barButtonItemWithTitle(const QString &title, QObject *target, std::function<void()> selector);
BarButtonItem *barButtonItemWithTitle(const QString &title, QObject *target, std::function<void()> selector,
                                      const QColor &titleColor);

// The image name a button made above shows (empty for title buttons and other widgets).
QString imageNameOfBarButton(const QObject *button);

} // namespace qn
