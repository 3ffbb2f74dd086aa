#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class NavigationController;
class NavigationItem;
class TabBarController;
class TabBarItem;
class QWidget;

// A screen: an object that owns a widget tree made on first access (`view()` calls
// `loadView()` and then `viewDidLoad()`), and that its container tells when it is
// about to appear, has appeared, is about to disappear and has disappeared, in the
// order a phone platform keeps: will-appear of the incoming screen and
// will-disappear of the outgoing one before a transition, the two did- calls after
// it. Containers forward the calls to the children they show, so overrides of the
// four hooks need not call the base (the base does nothing).
//
// A screen's root view hands a wheel turn that none of the views under the pointer
// took on to the list lying beneath them (WheelRelay).
//
// Ownership: a controller owns its view; a container owns the controllers it holds
// (QObject parent).
class ViewController : public QObject
{
    Q_OBJECT
public:
    enum class Appearance { Disappeared, Appearing, Appeared, Disappearing };

    explicit ViewController(QObject *parent = nullptr);
    ~ViewController() override;

    QWidget *view();
    bool isViewLoaded() const { return !m_view.isNull(); }

    QString title() const { return m_title; }
    // Also the navigation item's title.
    void setTitle(const QString &title);

    // What the screen shows, for telling two screens of one kind apart (a stock's code):
    // two that name the same show the same. Empty, the default: the title tells.
    virtual QString contentIdentifier() const { return {}; }

    NavigationItem *navigationItem();
    TabBarItem *tabBarItem();

    ViewController *parentViewController() const { return m_parentViewController; }
    QList<ViewController *> childViewControllers() const;
    // The nearest navigation controller / tab bar controller among the ancestors (or itself for the
    // navigation controller's own children: a pushed screen's navigationController() is the stack).
    NavigationController *navigationController() const;
    TabBarController *tabBarController() const;
    // Pushes `screen` on navigationController(). A screen that is not shown (no stack, or
    // the stack refused it as a repeat of the screen sliding in) is deleted; returns
    // whether it is shown.
    bool pushOnNavigationStack(ViewController *screen, bool animated = true);

    // Whether the screen's view starts at the top of its navigation stack, under the
    // bar, while the bar is translucent (otherwise it starts below the bar).
    bool extendsUnderTranslucentBar() const { return m_extendsUnderTranslucentBar; }
    void setExtendsUnderTranslucentBar(bool extends) { m_extendsUnderTranslucentBar = extends; }

    bool hidesBottomBarWhenPushed() const { return m_hidesBottomBarWhenPushed; }
    void setHidesBottomBarWhenPushed(bool hides) { m_hidesBottomBarWhenPushed = hides; }

    Appearance appearance() const { return m_appearance; }
    bool isOnScreen() const { return m_appearance == Appearance::Appeared; }

    // Drives the four hooks on this controller and, through appearanceChildren(), on what
    // it shows. Containers call these; so does Window for its root. Calls that would repeat
    // a state (a second will-appear) are dropped.
    void beginAppearanceTransition(bool appearing, bool animated);
    void endAppearanceTransition();

Q_SIGNALS:
    void titleChanged(const QString &title);

protected:
    // Makes the root widget; the default is a plain widget. Call setView() from an override.
    virtual void loadView();
    void setView(QWidget *view);
    virtual void viewDidLoad() {}
    virtual void viewWillAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidAppear(bool animated) { Q_UNUSED(animated) }
    virtual void viewWillDisappear(bool animated) { Q_UNUSED(animated) }
    virtual void viewDidDisappear(bool animated) { Q_UNUSED(animated) }

    // The children whose appearance follows this controller's (a stack's top, the selected tab).
    virtual QList<ViewController *> appearanceChildren() const { return {}; }

    // Containment, for containers: makes `child` a child (QObject parent too) / releases it.
    void addChildViewController(ViewController *child);
    void removeChildViewController(ViewController *child);

private:
    QPointer<QWidget> m_view;
    QString m_title;
    NavigationItem *m_navigationItem = nullptr;
    TabBarItem *m_tabBarItem = nullptr;
    QPointer<ViewController> m_parentViewController;
    QList<QPointer<ViewController>> m_children;
    bool m_hidesBottomBarWhenPushed = false;
    bool m_extendsUnderTranslucentBar = false;
    bool m_loading = false;
    bool m_lastAnimated = false;
    Appearance m_appearance = Appearance::Disappeared;
};
