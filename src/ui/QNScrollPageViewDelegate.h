#pragma once

class ViewController;

// What the paging widget asks of the screen that hosts it. Called on the main thread.
class QNScrollPageViewDelegate
{
public:
    virtual ~QNScrollPageViewDelegate() = default;

    // The page count; equals the number of titles.
    virtual int numberOfChildViewControllers() = 0;
    // The controller of page `index`. `reuseViewController` is the one the widget keeps for the
    // page, or null the first time (then the delegate makes it). The widget shows and keeps
    // whatever comes back; null leaves the page empty and is asked for again next time.
    virtual ViewController *childViewController(ViewController *reuseViewController, int index) = 0;
    // The page the user or the code has settled on.
    virtual void didScrollToViewControllerAtIndex(int index) = 0;
};
