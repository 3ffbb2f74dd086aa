#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/ViewController.h"
#include "platform/ui/Window.h"
#include "support/TestMain.h"

#include <QPointer>
#include <QtTest>

namespace {

const QString kViewGoing = QStringLiteral("tst.viewGoing");
int g_heard = 0;

// A widget that posts while it is destroyed, as a text input losing the focus does.
class PostingWidget : public QWidget
{
public:
    using QWidget::QWidget;
    ~PostingWidget() override { NotificationCenter::defaultCenter().post(kViewGoing); }
};

// A screen that observes the posting widget's notification; its view holds the widget.
class ObservingScreen : public ViewController
{
public:
    explicit ObservingScreen(QObject *parent = nullptr)
        : ViewController(parent)
    {
        NotificationCenter::defaultCenter().addObserver(kViewGoing, this, [](const Notification &) { ++g_heard; });
    }

protected:
    void loadView() override
    {
        auto *root = new QWidget;
        new PostingWidget(root);
        setView(root);
    }
};

// A container that shows one child screen inside its own view.
class Container : public ViewController
{
public:
    explicit Container(ViewController *child)
    {
        addChildViewController(child);
    }

protected:
    void viewDidLoad() override
    {
        for (ViewController *child : childViewControllers())
            child->view()->setParent(view());
    }
};

} // namespace

class tst_ViewController : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void screenStopsObservingBeforeItsViewsGo_data();
    void screenStopsObservingBeforeItsViewsGo();
};

void tst_ViewController::screenStopsObservingBeforeItsViewsGo_data()
{
    QTest::addColumn<QString>("owner");
    QTest::newRow("the screen deleted") << "screen";
    // The container's view holds the child's: the child goes (and stops observing)
    // before the container's views are destroyed.
    QTest::newRow("its container deleted") << "container";
    QTest::newRow("the window deleted") << "window";
}

void tst_ViewController::screenStopsObservingBeforeItsViewsGo()
{
    QFETCH(QString, owner);
    g_heard = 0;
    auto *screen = new ObservingScreen;
    QPointer<ViewController> watched(screen);
    if (owner == u"screen") {
        screen->view();
        delete screen;
    } else if (owner == u"container") {
        auto *container = new Container(screen);
        container->view();
        QCOMPARE(screen->view()->parentWidget(), container->view());
        delete container;
    } else {
        auto *window = new Window;
        window->setRootViewController(new Container(screen));
        window->show();
        QVERIFY(screen->isViewLoaded());
        delete window;
    }
    QVERIFY(watched.isNull());
    QCOMPARE(g_heard, 0);

    // Outside a teardown the observation works.
    ObservingScreen alive;
    NotificationCenter::defaultCenter().post(kViewGoing);
    QCOMPARE(g_heard, 1);
}

VELKO_TEST_MAIN(tst_ViewController)
#include "tst_viewcontroller.moc"
