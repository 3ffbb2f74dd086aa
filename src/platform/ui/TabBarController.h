#pragma once

#include "platform/ui/TabBarControllerDelegate.h"
#include "platform/ui/ViewController.h"

#include "platform/foundation/WeakDelegate.h"

#include <functional>

class TabBar;

// Tabs of screens (usually navigation stacks) over a tab bar. Each tab keeps its
// own state across switches; only the selected tab's view is shown and hears the
// appearance calls. The bar hides while the selected stack shows a screen pushed
// with hidesBottomBarWhenPushed. A switch takes the keyboard focus along to the tab
// shown (ScreenFocus): a field of the tab hidden takes no more keys.
class TabBarController : public ViewController
{
    Q_OBJECT
public:
    explicit TabBarController(QObject *parent = nullptr);

    void setViewControllers(const QList<ViewController *> &controllers);
    QList<ViewController *> viewControllers() const;

    int selectedIndex() const { return m_selected; }
    // Out-of-range indexes are ignored.
    void setSelectedIndex(int index);
    ViewController *selectedViewController() const;

    TabBar *tabBar();
    bool isTabBarHidden() const { return m_barHidden; }
    // Called by navigation stacks when their screens change.
    void updateTabBarVisibility();

    // Held weakly: the caller keeps the delegate alive or clears it.
    void setDelegate(TabBarControllerDelegate *delegate) { m_delegate = delegate; }
    // Called after every user selection (tap on the bar) with the selected index.
    void setDidSelectHandler(std::function<void(int)> handler) { m_didSelect = std::move(handler); }

Q_SIGNALS:
    void selectedIndexChanged(int index);

protected:
    void loadView() override;
    void viewDidLoad() override;
    QList<ViewController *> appearanceChildren() const override;

private:
    void userSelected(int index);
    void select(int index);
    void layoutViews();

    QList<QPointer<ViewController>> m_controllers;
    int m_selected = -1;
    TabBar *m_bar = nullptr;
    QWidget *m_content = nullptr;
    bool m_barHidden = false;
    WeakDelegate<TabBarControllerDelegate> m_delegate;
    std::function<void(int)> m_didSelect;
};
