#pragma once

class TabBarController;
class ViewController;

// What a tab bar controller asks and tells about user selections (a programmatic
// setSelectedIndex() neither asks nor tells, as on a phone).
class TabBarControllerDelegate
{
public:
    virtual ~TabBarControllerDelegate() = default;
    virtual bool shouldSelectViewController(TabBarController *tabBarController, ViewController *controller)
    {
        (void)tabBarController;
        (void)controller;
        return true;
    }
    virtual void didSelectViewController(TabBarController *tabBarController, ViewController *controller)
    {
        (void)tabBarController;
        (void)controller;
    }
};
