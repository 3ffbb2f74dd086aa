#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/CropView.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/ImageBrowser.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestMain.h"
#include "support/WheelsHeard.h"

#include <QLabel>
#include <QPointer>
#include <QtTest>

namespace {

// How the views over the list are laid out in the screen's root view.
enum class Layout {
    StripAlongTheEdge, // a strip with marks on it, a sibling laid over the list's left edge
    BannerButton,      // a button across the list's top
    EmptyViewBesideTheList, // a view with a text over the list, both in one holder
    StripOverAHeldList, // the list in a holder of its own, the strip over the holder
};

// A screen that shows another one's view inside its own (as a pager does).
class Container : public ViewController
{
public:
    explicit Container(ViewController *child) { addChildViewController(child); }

protected:
    void viewDidLoad() override
    {
        for (ViewController *child : childViewControllers())
            child->view()->setParent(view());
    }
};

} // namespace

Q_DECLARE_METATYPE(Layout)

class tst_WheelRelay : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void turnOverAViewOverTheListScrollsIt_data();
    void turnOverAViewOverTheListScrollsIt();
    void rootThatScrollsTakesTheTurnOnce();
    void turnNoListTakesGoesOnUp();
    void barOfAContainerPassesTheTurn();
    void modalOverlayKeepsTheTurn_data();
    void modalOverlayKeepsTheTurn();
    void navigationSlideKeepsTheTurn();

private:
    // Shows `screen` filling a phone window; with `screenIsTheWindow` its root view is the
    // window itself (as where no Window holds it).
    void show(ViewController *screen, bool screenIsTheWindow = false);
    // A plain screen holding a tall list (kept in m_list) and, over it, views in `layout`;
    // returns a point (in the screen's view) over those views.
    QPoint buildListScreen(ViewController *screen, Layout layout);
    // One turn of the wheel at `point` of the top-level window, as the window system
    // hands it to the widget under the pointer (positive: up); whether it was taken.
    bool wheel(const QPoint &point, int notches);
    // The same with the wheel's angles in eighths of a degree (x: a tilt or a
    // touchpad's sideways stroke).
    bool wheel(const QPoint &point, const QPoint &angleDelta);

    QPointer<QWidget> m_window;
    // A screen shown alone, which owns its view, the window.
    QPointer<ViewController> m_screenAlone;
    QPointer<ScrollView> m_list;
};

void tst_WheelRelay::initTestCase()
{
    ImageBrowser::setAnimationsEnabled(false);
    NavigationController::setAnimationsEnabled(false);
}

void tst_WheelRelay::init()
{
    m_window = nullptr;
    m_screenAlone = nullptr;
    m_list = nullptr;
}

void tst_WheelRelay::cleanup()
{
    NavigationController::setAnimationsEnabled(false);
    if (m_screenAlone)
        delete m_screenAlone.data();
    else
        delete m_window.data();
    for (AlertView *alert : AlertView::visibleAlerts())
        alert->dismissWithoutCallback();
    for (ActionSheet *sheet : ActionSheet::visibleSheets())
        sheet->dismissWithoutCallback();
    qDeleteAll(CropView::visibleCropViews());
}

void tst_WheelRelay::show(ViewController *screen, bool screenIsTheWindow)
{
    if (screenIsTheWindow) {
        m_screenAlone = screen;
        m_window = screen->view();
        m_window->resize(375, 667);
    } else {
        auto *window = new Window;
        window->resize(375, 667);
        window->setRootViewController(screen);
        m_window = window;
    }
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

QPoint tst_WheelRelay::buildListScreen(ViewController *screen, Layout layout)
{
    QWidget *root = screen->view();
    root->resize(375, 667);
    QWidget *listParent = root;
    if (layout == Layout::EmptyViewBesideTheList || layout == Layout::StripOverAHeldList) {
        listParent = new QWidget(root);
        listParent->setGeometry(0, 0, 375, 667);
    }
    m_list = new ScrollView(listParent);
    m_list->setGeometry(0, 0, 375, 667);
    m_list->setContentSize(QSizeF(375, 3000));
    // Rows with something to press on, as a table's cells have.
    for (int row = 0; row < 60; ++row)
        (new QWidget(m_list->contentView()))->setGeometry(0, row * 50, 375, 49);

    switch (layout) {
    case Layout::StripAlongTheEdge:
    case Layout::StripOverAHeldList: {
        auto *strip = new QWidget(root);
        strip->setGeometry(0, 0, 51, 667);
        // Marks that let the pointer through to the strip, as the time axis's bubbles do.
        auto *mark = new QLabel(QStringLiteral("11:30"), strip);
        mark->setGeometry(7, 290, 35, 14);
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        return QPoint(25, 300);
    }
    case Layout::BannerButton: {
        auto *banner = new Button(root);
        banner->setTitle(QStringLiteral("有新消息哦"));
        banner->setGeometry(0, 0, 375, 32);
        return QPoint(187, 16);
    }
    case Layout::EmptyViewBesideTheList: {
        auto *empty = new QWidget(listParent);
        empty->setGeometry(0, 100, 375, 300);
        auto *text = new QLabel(QStringLiteral("暂无自选股"), empty);
        text->setGeometry(100, 100, 175, 40);
        return QPoint(187, 220);
    }
    }
    return {};
}

bool tst_WheelRelay::wheel(const QPoint &point, int notches)
{
    return wheel(point, QPoint(0, 120 * notches));
}

bool tst_WheelRelay::wheel(const QPoint &point, const QPoint &angleDelta)
{
    QWidget *under = m_window->childAt(point);
    if (!under)
        under = m_window;
    QWheelEvent event(under->mapFrom(m_window, QPointF(point)), m_window->mapToGlobal(QPointF(point)), QPoint(),
                      angleDelta, Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    // As from the window system: it goes up from the widget under the pointer to the
    // first one that takes it (a sent one would stay where it is sent).
    QSpontaneKeyEvent::setSpontaneous(&event);
    qApp->notify(under, &event);
    return event.isAccepted();
}

void tst_WheelRelay::turnOverAViewOverTheListScrollsIt_data()
{
    QTest::addColumn<Layout>("layout");
    QTest::newRow("strip along the list's edge") << Layout::StripAlongTheEdge;
    QTest::newRow("button across the list's top") << Layout::BannerButton;
    QTest::newRow("empty view over the list, in one holder") << Layout::EmptyViewBesideTheList;
    QTest::newRow("strip over a list in a holder of its own") << Layout::StripOverAHeldList;
}

void tst_WheelRelay::turnOverAViewOverTheListScrollsIt()
{
    QFETCH(Layout, layout);
    auto *screen = new ViewController;
    const QPoint over = buildListScreen(screen, layout);
    show(screen);
    QVERIFY(m_window->childAt(over) && !m_list->isAncestorOf(m_window->childAt(over)));
    const QPoint onTheList(300, 500);
    QVERIFY(m_list->isAncestorOf(m_window->childAt(onTheList)));

    // The same steps over the list and over the view lying on it.
    QVERIFY(wheel(onTheList, -1));
    QCOMPARE(m_list->contentOffset().y(), qreal(ScrollView::kWheelStep));
    QVERIFY(wheel(over, -1));
    QCOMPARE(m_list->contentOffset().y(), qreal(2 * ScrollView::kWheelStep));
    QVERIFY(wheel(over, -3));
    QCOMPARE(m_list->contentOffset().y(), qreal(5 * ScrollView::kWheelStep));
    QVERIFY(wheel(over, 2));
    QCOMPARE(m_list->contentOffset().y(), qreal(3 * ScrollView::kWheelStep));
}

void tst_WheelRelay::rootThatScrollsTakesTheTurnOnce()
{
    // A screen whose view is the list, with a view laid over its content.
    class ListRootScreen : public ViewController
    {
    protected:
        void loadView() override
        {
            auto *list = new ScrollView;
            list->setContentSize(QSizeF(375, 3000));
            for (int row = 0; row < 60; ++row)
                (new QWidget(list->contentView()))->setGeometry(0, row * 50, 375, 49);
            (new QWidget(list))->setGeometry(0, 0, 51, 667);
            setView(list);
        }
    };
    auto *screen = new ListRootScreen;
    show(screen);
    m_list = qobject_cast<ScrollView *>(screen->view());
    QVERIFY(m_list);

    QVERIFY(wheel(QPoint(25, 300), -1));
    QCOMPARE(m_list->contentOffset().y(), qreal(ScrollView::kWheelStep));
    QVERIFY(wheel(QPoint(300, 300), -1));
    QCOMPARE(m_list->contentOffset().y(), qreal(2 * ScrollView::kWheelStep));
}

void tst_WheelRelay::turnNoListTakesGoesOnUp()
{
    // The screen inside another one: its turns pass two screen roots on their way up.
    auto *screen = new ViewController;
    const QPoint over = buildListScreen(screen, Layout::StripAlongTheEdge);
    // Content the list holds whole: nothing to scroll, and no pull to start.
    m_list->setContentSize(QSizeF(375, 300));
    m_list->setBounces(false);
    auto *container = new Container(screen);
    screen->view()->setGeometry(0, 0, 375, 667);
    show(container);
    WheelsHeard listHears;
    m_list->installEventFilter(&listHears);
    WheelsHeard windowHears;
    m_window->installEventFilter(&windowHears);

    QVERIFY(!wheel(over, -1));
    QCOMPARE(m_list->contentOffset().y(), 0.0);
    // The list is asked once, and the turn goes on up as before, once.
    QCOMPARE(listHears.wheels, 1);
    QCOMPARE(windowHears.wheels, 1);
}

void tst_WheelRelay::barOfAContainerPassesTheTurn()
{
    // A container's bar lying over the list of the screen it shows, as a clear navigation
    // bar over a screen that runs on under it.
    auto *child = new ViewController;
    buildListScreen(child, Layout::StripAlongTheEdge);
    auto *container = new Container(child);
    QWidget *root = container->view();
    child->view()->setGeometry(0, 0, 375, 667);
    auto *bar = new QWidget(root);
    bar->setGeometry(0, 0, 375, 64);
    auto *title = new QLabel(QStringLiteral("个人中心"), bar);
    title->setGeometry(100, 20, 175, 40);
    bar->raise();
    show(container);
    QCOMPARE(m_window->childAt(QPoint(20, 32)), bar);
    QCOMPARE(m_window->childAt(QPoint(187, 40)), title);

    QVERIFY(wheel(QPoint(20, 32), -1));
    QCOMPARE(m_list->contentOffset().y(), qreal(ScrollView::kWheelStep));
    QVERIFY(wheel(QPoint(187, 40), -1));
    QCOMPARE(m_list->contentOffset().y(), qreal(2 * ScrollView::kWheelStep));
    // The child's own strip as well, and no turn counts twice on the way through both roots.
    QVERIFY(wheel(QPoint(25, 300), -1));
    QCOMPARE(m_list->contentOffset().y(), qreal(3 * ScrollView::kWheelStep));
}

void tst_WheelRelay::modalOverlayKeepsTheTurn_data()
{
    QTest::addColumn<QString>("overlay");
    QTest::addColumn<bool>("screenIsTheWindow");
    for (const char *overlay : {"alert", "action sheet", "crop screen", "image browser"}) {
        QTest::addRow("%s over a window", overlay) << QString::fromLatin1(overlay) << false;
        QTest::addRow("%s over a screen shown alone", overlay) << QString::fromLatin1(overlay) << true;
    }
}

void tst_WheelRelay::modalOverlayKeepsTheTurn()
{
    QFETCH(QString, overlay);
    QFETCH(bool, screenIsTheWindow);
    auto *screen = new ViewController;
    const QPoint over = buildListScreen(screen, Layout::StripAlongTheEdge);
    show(screen, screenIsTheWindow);
    QWidget *strip = m_window->childAt(over);

    QWidget *modal = nullptr;
    if (overlay == QLatin1String("alert")) {
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("确定要退出吗？"), QStringLiteral("取消"),
                                    {QStringLiteral("退出")});
        alert->show(m_window);
        modal = alert;
    } else if (overlay == QLatin1String("action sheet")) {
        auto *sheet = new ActionSheet(QString(), QStringLiteral("取消"), QString(),
                                      {QStringLiteral("拍照"), QStringLiteral("从相册选择")});
        sheet->showInView(screen->view());
        modal = sheet;
    } else if (overlay == QLatin1String("crop screen")) {
        QImage picture(600, 400, QImage::Format_RGB32);
        picture.fill(Qt::darkCyan);
        auto *crop = new CropView(picture);
        crop->show(m_window);
        modal = crop;
    } else {
        auto *browser = new ImageBrowser;
        browser->setSourceImagesContainerView(strip);
        browser->setImageCount(1);
        browser->show();
        modal = browser;
    }
    QVERIFY(modal->isVisible());
    QCOMPARE(modal->window(), m_window.data());

    // The overlay takes every turn: none goes on to what lies under it in the window
    // (a screen's root hands what comes up to it to the list beneath the pointer).
    WheelsHeard windowHears;
    m_window->installEventFilter(&windowHears);
    QStringList letThrough;
    for (const QPoint &point : {over, QPoint(300, 500), QPoint(187, 40)}) {
        QVERIFY2(modal->isAncestorOf(m_window->childAt(point)) || m_window->childAt(point) == modal,
                 qPrintable(QStringLiteral("nothing of the overlay at %1,%2").arg(point.x()).arg(point.y())));
        // Down a notch, down two, sideways (a tilt, a touchpad), up.
        for (const QPoint &turn : {QPoint(0, -120), QPoint(0, -240), QPoint(-120, 0), QPoint(0, 120)}) {
            if (!wheel(point, turn))
                letThrough << QStringLiteral("%1,%2 at %3,%4").arg(turn.x()).arg(turn.y()).arg(point.x()).arg(point.y());
        }
        QCOMPARE(m_list->contentOffset(), QPointF(0, 0));
    }
    QCOMPARE(letThrough, QStringList());
    QCOMPARE(windowHears.wheels, 0);
    delete modal;
}

void tst_WheelRelay::navigationSlideKeepsTheTurn()
{
    auto *first = new ViewController;
    buildListScreen(first, Layout::StripAlongTheEdge);
    auto *stack = new NavigationController(first);
    show(stack);
    ScrollView *firstList = m_list;
    const QPoint overFirstStrip = first->view()->mapTo(m_window, QPoint(25, 300));
    QVERIFY(wheel(overFirstStrip, -1));
    QCOMPARE(firstList->contentOffset().y(), qreal(ScrollView::kWheelStep));

    auto *second = new ViewController;
    buildListScreen(second, Layout::StripAlongTheEdge);
    ScrollView *secondList = m_list;
    NavigationController::setAnimationsEnabled(true);
    QVERIFY(stack->pushViewController(second, true));
    QVERIFY(stack->isAnimating());
    for (const QPoint &point : {overFirstStrip, first->view()->mapTo(m_window, QPoint(300, 500)),
                                QPoint(25, 600), QPoint(300, 600)}) {
        wheel(point, -1);
        QCOMPARE(firstList->contentOffset().y(), qreal(ScrollView::kWheelStep));
        QCOMPARE(secondList->contentOffset().y(), 0.0);
    }
    QTRY_VERIFY(!stack->isAnimating());
    QVERIFY(wheel(second->view()->mapTo(m_window, QPoint(25, 300)), -1));
    QCOMPARE(secondList->contentOffset().y(), qreal(ScrollView::kWheelStep));
}

VELKO_TEST_MAIN(tst_WheelRelay)
#include "tst_wheelrelay.moc"
