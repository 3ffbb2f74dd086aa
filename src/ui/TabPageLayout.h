#pragma once

#include <QRectF>
#include <memory>

class QNSegmentStyle;

// What the tab roots that page their content under a segment title bar (the live
// tab and the concept board) share: one look of the bar and one place for it.
namespace qn {

// Equal-width titles with the moving line and the hairline, colours blending while
// paging: "575757" titles, "ed3232" for the selected one and the line, PingFang SC
// medium at 15/375 of the screen width, a bar 37.5/667 of the screen height.
std::shared_ptr<QNSegmentStyle> tabPageSegmentStyle();

// The paging widget's frame in a tab root screen: the screen's width, its height
// less the navigation bar, starting at the top on systems after 8.0 (which lay a
// screen out under the bar by themselves) and 64 points down before.
QRectF tabPageScrollPageViewFrame();

} // namespace qn
