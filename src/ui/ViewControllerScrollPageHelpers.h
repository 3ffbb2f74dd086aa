#pragma once

class ViewController;

// The hosting screen a page controller was added to by the paging widget, so the widget
// adds it as a child only once. Held weakly: reads back null once that screen is gone.
namespace qn {
ViewController *scrollPageParentViewController(const ViewController *controller);
void setScrollPageParentViewController(ViewController *controller, ViewController *parent);
} // namespace qn
