/*
 * Holds a list of child controllers, shows only the selected one's view in a content area above a
 * TabBar, and forwards appearance calls only to that one. A tap on the bar goes through
 * userSelected, which asks the delegate, switches with select() and then notifies;
 * setSelectedIndex() switches without asking. select() wraps the swap in appearance transitions,
 * hands the keyboard focus to the new tab and refreshes the bar. layoutViews() runs on each resize
 * of the root and whenever the bar's visibility is recomputed.
 */
#include "platform/ui/TabBarController.h"

#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenFocus.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarControllerDelegate.h"
#include "platform/ui/TabBarItem.h"

#include <QWidget>

namespace {
class TabRootWidget : public QWidget
{
public:
    std::function<void()> onResize;

protected:
    void resizeEvent(QResizeEvent *) override
    {
        if (onResize)
            onResize();
    }
};
} // namespace

TabBarController::TabBarController(QObject *parent)
    : ViewController(parent)
{
}

void TabBarController::loadView()
{
    auto *root = new TabRootWidget;
    root->setObjectName(QStringLiteral("TabBarControllerView"));
    root->resize(375, 667);
    m_content = new QWidget(root);
    m_content->setObjectName(QStringLiteral("tabContent"));
    m_bar = new TabBar(root);
    root->onResize = [this] { layoutViews(); };
    connect(m_bar, &TabBar::tabClicked, this, &TabBarController::userSelected);
    setView(root);
}

void TabBarController::viewDidLoad()
{
    QList<TabBarItem *> items;
    for (ViewController *c : viewControllers())
        items << c->tabBarItem();
    m_bar->setItems(items);
    m_bar->setSelectedIndex(m_selected);
    // Only the selected tab's view is placed in the content area here; the others are placed there
    // when they are first selected.
    if (ViewController *selected = selectedViewController()) {
        QWidget *v = selected->view();
        v->setParent(m_content);
        v->show();
    }
    updateTabBarVisibility();
}

TabBar *TabBarController::tabBar()
{
    // view() is called first for its effect, because m_bar is created only in loadView.
    view();
    return m_bar;
}

void TabBarController::setViewControllers(const QList<ViewController *> &controllers)
{
    ViewController *old = selectedViewController();
    const bool onScreen = appearance() == Appearance::Appeared;
    for (ViewController *c : viewControllers()) {
        if (!controllers.contains(c)) {
            // A removed tab that is on screen gets an immediate, unanimated disappear before it is
            // detached and deleted later.
            if (c == old && onScreen) {
                c->beginAppearanceTransition(false, false);
                c->endAppearanceTransition();
            }
            if (c->isViewLoaded())
                c->view()->hide();
            removeChildViewController(c);
            c->deleteLater();
        }
    }
    m_controllers.clear();
    for (ViewController *c : controllers) {
        // Null entries, this controller and repeats are skipped. Repeats are checked against the
        // list being rebuilt, because m_controllers was cleared.
        if (c && c != this && !viewControllers().contains(c)) {
            addChildViewController(c);
            m_controllers << c;
        }
    }
    // The old index is kept if it still fits, else clamped: index 3 with two tabs left becomes 1,
    // and -1 becomes 0 once there are tabs.
    m_selected = m_controllers.isEmpty() ? -1 : qBound(0, m_selected, int(m_controllers.size()) - 1);
    if (isViewLoaded()) {
        for (ViewController *c : viewControllers()) {
            if (c->isViewLoaded() && c != selectedViewController())
                c->view()->hide();
        }
        // Running viewDidLoad again refills the bar and shows the selected view.
        viewDidLoad();
        layoutViews();
    }
    ViewController *now = selectedViewController();
    if (onScreen && now && now != old) {
        now->beginAppearanceTransition(true, false);
        now->endAppearanceTransition();
    }
}

QList<ViewController *> TabBarController::viewControllers() const
{
    QList<ViewController *> list;
    for (const auto &c : m_controllers) {
        if (c)
            list << c.data();
    }
    return list;
}

ViewController *TabBarController::selectedViewController() const
{
    if (m_selected < 0 || m_selected >= m_controllers.size())
        return nullptr;
    return m_controllers.at(m_selected);
}

QList<ViewController *> TabBarController::appearanceChildren() const
{
    if (ViewController *c = selectedViewController())
        return {c};
    return {};
}

void TabBarController::setSelectedIndex(int index)
{
    if (index < 0 || index >= m_controllers.size() || !m_controllers.at(index))
        return;
    select(index);
}

void TabBarController::userSelected(int index)
{
    if (index < 0 || index >= m_controllers.size() || !m_controllers.at(index))
        return;
    ViewController *target = m_controllers.at(index);
    // A delegate that returns false vetoes the tap: nothing changes and nothing is reported.
    if (auto *d = m_delegate.get(); d && !d->shouldSelectViewController(this, target))
        return;
    select(index);
    // This is reported even when the tab was already selected, in which case select() returns
    // without changing anything.
    if (auto *d = m_delegate.get())
        d->didSelectViewController(this, target);
    if (m_didSelect)
        m_didSelect(index);
}

void TabBarController::select(int index)
{
    ViewController *from = selectedViewController();
    ViewController *to = m_controllers.at(index);
    // Selecting the current tab again runs no transitions and does not emit selectedIndexChanged.
    if (from == to)
        return;
    const bool onScreen = appearance() == Appearance::Appeared;
    if (onScreen) {
        if (from)
            from->beginAppearanceTransition(false, false);
        to->beginAppearanceTransition(true, false);
    }
    m_selected = index;
    // Before the view loads, only the index changes; viewDidLoad later shows that tab and sets the
    // bar.
    if (isViewLoaded()) {
        QWidget *v = to->view();
        if (v->parentWidget() != m_content)
            v->setParent(m_content);
        v->show();
        // Shown first, so that the focus leaves the tab for the one coming up, not for
        // whatever the tab chain holds next.
        ScreenFocus::hand(view(), from, to);
        if (from && from->isViewLoaded())
            from->view()->hide();
        m_bar->setSelectedIndex(index);
        updateTabBarVisibility();
    }
    if (onScreen) {
        if (from)
            from->endAppearanceTransition();
        to->endAppearanceTransition();
    }
    Q_EMIT selectedIndexChanged(index);
}

void TabBarController::updateTabBarVisibility()
{
    auto *nav = qobject_cast<NavigationController *>(selectedViewController());
    // The bar hides only when the selected tab is a navigation stack whose hidesBottomBar() is
    // true; any other controller keeps it shown.
    m_barHidden = nav && nav->hidesBottomBar();
    if (m_bar) {
        m_bar->setVisible(!m_barHidden);
        layoutViews();
    }
}

void TabBarController::layoutViews()
{
    if (!isViewLoaded())
        return;
    QWidget *root = view();
    const int barHeight = m_barHidden ? 0 : TabBar::kHeight;
    // The bar keeps its place at the bottom even when hidden, and only the content grows: a
    // 667-tall root gives content 618 tall with the bar shown and 667 with it hidden.
    m_bar->setGeometry(0, root->height() - TabBar::kHeight, root->width(), TabBar::kHeight);
    m_content->setGeometry(0, 0, root->width(), qMax(0, root->height() - barHeight));
    if (ViewController *c = selectedViewController(); c && c->isViewLoaded())
        c->view()->setGeometry(m_content->rect());
}
