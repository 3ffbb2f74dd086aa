/*
 * Lazily builds a screen's root widget and keeps parent and child screens linked as QObject
 * children and in a QPointer list. It also runs the appearance state machine.
 * beginAppearanceTransition moves to Appearing or Disappearing and calls the matching will- hook.
 * endAppearanceTransition then settles into the did- state. Each forwards to appearanceChildren()
 * after its own hook, so a parent's hooks precede its children's. Navigation and tab bar items are
 * created on first access and take the current title.
 */
#include "platform/ui/ViewController.h"

#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/WheelRelay.h"

#include <QWidget>

ViewController::ViewController(QObject *parent)
    : QObject(parent)
{
}

ViewController::~ViewController()
{
    // Whatever is posted while the views go (a text input losing the focus, say) must
    // not reach this screen, whose own parts are already gone.
    NotificationCenter::defaultCenter().removeObserver(this);
    // Child screens go first, so that they too stop observing before the views they
    // put inside this one are destroyed.
    const QList<ViewController *> children = findChildren<ViewController *>(Qt::FindDirectChildrenOnly);
    for (ViewController *child : children)
        delete child;
    // Deleted last, after the child screens; m_view is a QPointer, so a view destroyed earlier is
    // skipped.
    delete m_view.data();
}

QWidget *ViewController::view()
{
    // m_loading stops a view() call made inside loadView() from recursing; that call returns null.
    if (!m_view && !m_loading) {
        m_loading = true;
        loadView();
        // An override that never called setView() still gets a plain widget.
        if (!m_view)
            setView(new QWidget);
        m_loading = false;
        // Runs after m_loading is cleared, so view() inside viewDidLoad() returns the new widget.
        viewDidLoad();
    }
    return m_view;
}

void ViewController::loadView()
{
    setView(new QWidget);
}

void ViewController::setView(QWidget *view)
{
    if (m_view == view)
        return;
    // A controller owns its view, so a replaced root is destroyed.
    delete m_view.data();
    m_view = view;
    if (view) {
        view->setAttribute(Qt::WA_StyledBackground, true);
        WheelRelay::install(view);
        if (view->objectName().isEmpty())
            view->setObjectName(QString::fromLatin1(metaObject()->className()));
    }
}

void ViewController::setTitle(const QString &title)
{
    if (m_title == title)
        return;
    m_title = title;
    // Creates both items if they do not exist yet, so setting a title always builds them.
    navigationItem()->setTitle(title);
    tabBarItem()->setTitle(title);
    Q_EMIT titleChanged(title);
}

NavigationItem *ViewController::navigationItem()
{
    if (!m_navigationItem) {
        m_navigationItem = new NavigationItem(this);
        m_navigationItem->setTitle(m_title);
    }
    return m_navigationItem;
}

TabBarItem *ViewController::tabBarItem()
{
    if (!m_tabBarItem) {
        m_tabBarItem = new TabBarItem(this);
        m_tabBarItem->setTitle(m_title);
    }
    return m_tabBarItem;
}

QList<ViewController *> ViewController::childViewControllers() const
{
    QList<ViewController *> list;
    for (const auto &c : m_children) {
        if (c)
            list << c.data();
    }
    return list;
}

NavigationController *ViewController::navigationController() const
{
    // The search starts at the parent, so a controller never returns itself.
    for (ViewController *p = m_parentViewController; p; p = p->m_parentViewController) {
        if (auto *nav = qobject_cast<NavigationController *>(p))
            return nav;
    }
    return nullptr;
}

bool ViewController::pushOnNavigationStack(ViewController *screen, bool animated)
{
    NavigationController *navigation = navigationController();
    if (navigation && navigation->pushViewController(screen, animated))
        return true;
    // A refused or unpushable screen is deleted here, so the caller must not use the pointer after
    // a false result.
    delete screen;
    return false;
}

TabBarController *ViewController::tabBarController() const
{
    for (ViewController *p = m_parentViewController; p; p = p->m_parentViewController) {
        if (auto *tabs = qobject_cast<TabBarController *>(p))
            return tabs;
    }
    return nullptr;
}

void ViewController::addChildViewController(ViewController *child)
{
    if (!child || child == this)
        return;
    // A child moved between parents leaves the old parent's list first, so it is never listed
    // twice.
    if (child->m_parentViewController && child->m_parentViewController != this)
        child->m_parentViewController->removeChildViewController(child);
    child->m_parentViewController = this;
    child->setParent(this);
    if (!m_children.contains(child))
        m_children << child;
}

void ViewController::removeChildViewController(ViewController *child)
{
    if (!child)
        return;
    m_children.removeAll(child);
    // Also prunes entries whose controllers were already destroyed.
    m_children.removeAll(nullptr);
    if (child->m_parentViewController == this)
        child->m_parentViewController = nullptr;
}

void ViewController::beginAppearanceTransition(bool appearing, bool animated)
{
    // Stored so that endAppearanceTransition() can pass the same flag to the did- hook.
    m_lastAnimated = animated;
    if (appearing) {
        if (m_appearance == Appearance::Appearing || m_appearance == Appearance::Appeared)
            return;
        // Forces the view to load before viewWillAppear runs.
        view();
        m_appearance = Appearance::Appearing;
        viewWillAppear(animated);
    } else {
        if (m_appearance == Appearance::Disappearing || m_appearance == Appearance::Disappeared)
            return;
        m_appearance = Appearance::Disappearing;
        viewWillDisappear(animated);
    }
    for (ViewController *child : appearanceChildren())
        child->beginAppearanceTransition(appearing, animated);
}

void ViewController::endAppearanceTransition()
{
    if (m_appearance == Appearance::Appearing) {
        m_appearance = Appearance::Appeared;
        viewDidAppear(m_lastAnimated);
    } else if (m_appearance == Appearance::Disappearing) {
        m_appearance = Appearance::Disappeared;
        viewDidDisappear(m_lastAnimated);
    } else {
        // With no transition pending, nothing happens and nothing is forwarded to children.
        return;
    }
    for (ViewController *child : appearanceChildren())
        child->endAppearanceTransition();
}
