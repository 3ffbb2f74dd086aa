// The keys follow the screen on top: what the user types after a push, a pop, a tab
// switch or an overlay lands in a field they see, never in one of a covered screen
// or a hidden tab.
#include "platform/ui/AlertView.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageBrowser.h"
#include "platform/ui/ImageBrowserDelegate.h"
#include "platform/ui/ImageCache.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/PagingScrollView.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TabBarItem.h"
#include "platform/ui/Window.h"
#include "support/TestMain.h"
#include "support/WindowSwitch.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {
// A form: a button that takes the focus as a desktop button does, where asked, then
// its fields, one under the other.
class FormScreen : public ViewController
{
public:
    FormScreen(const QString &title, int fieldCount, bool buttonFirst = false)
        : m_fieldCount(fieldCount)
        , m_buttonFirst(buttonFirst)
    {
        setTitle(title);
    }

    QList<QLineEdit *> fields()
    {
        view();
        return m_fields;
    }

protected:
    void viewDidLoad() override
    {
        int top = 20;
        if (m_buttonFirst) {
            auto *button = new QPushButton(QStringLiteral("选项"), view());
            button->setFocusPolicy(Qt::StrongFocus);
            button->setGeometry(20, top, 200, 30);
            top += 50;
        }
        for (int i = 0; i < m_fieldCount; ++i) {
            auto *field = new QLineEdit(view());
            field->setObjectName(title() + QString::number(i));
            field->setGeometry(20, top, 300, 30);
            top += 50;
            m_fields << field;
        }
    }

private:
    int m_fieldCount;
    bool m_buttonFirst;
    QList<QLineEdit *> m_fields;
};

// A screen of controls and no field: a switch, then a button a form's keys reach.
class ControlsScreen : public FormScreen
{
public:
    ControlsScreen()
        : FormScreen(QStringLiteral("开关"), 0)
    {
    }

    Switch *toggle()
    {
        view();
        return m_switch;
    }
    Button *button()
    {
        view();
        return m_button;
    }

protected:
    void viewDidLoad() override
    {
        m_switch = new Switch(view());
        m_switch->move(20, 20);
        m_button = new Button(QStringLiteral("获取"), view());
        m_button->setKeyboardRole(Button::FormAction);
        m_button->setBackgroundColor(Qt::darkBlue);
        m_button->setGeometry(20, 80, 200, 34);
    }

private:
    Switch *m_switch = nullptr;
    Button *m_button = nullptr;
};

class Pictures : public ImageBrowserDelegate
{
public:
    QPixmap placeholderImageForIndex(ImageBrowser *, int) override
    {
        QPixmap picture(60, 40);
        picture.fill(Qt::darkCyan);
        return picture;
    }
    QUrl highQualityImageURLForIndex(ImageBrowser *, int) override { return {}; }
    QWidget *sourceViewForIndex(ImageBrowser *, int) override { return nullptr; }
};

enum class Road {
    Push,        // a screen pushed over the one typed in, and popped with the back button
    SlidingPush, // the same, sliding
    TabSwitch,   // the other tab chosen on the tab bar, and this one again
};

enum class Overlay {
    AlertOverAPush, // an alert up while a screen is pushed under it; Escape answers it
    AlertThatPops,  // an alert whose answer closes the screen typed in
    PictureBrowser, // pictures opened over the form and closed with Escape
};
} // namespace

Q_DECLARE_METATYPE(Road)
Q_DECLARE_METATYPE(Overlay)

class tst_ScreenFocus : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void keysFollowTheScreenOnTop_data();
    void keysFollowTheScreenOnTop();
    void overlayGivesBackOnlyWhatIsShown_data();
    void overlayGivesBackOnlyWhatIsShown();
    void focusTakenLateByACoveredScreen_data();
    void focusTakenLateByACoveredScreen();
    void windowComingBackFocusesNoControl_data();
    void windowComingBackFocusesNoControl();

private:
    // A window with two tabs: the first stack's root is `first`, the second's `second`.
    void show(FormScreen *first, FormScreen *second);
    void click(QWidget *widget);
    void clickTab(int index);
    void back();
    void type(const QString &latin1);

    Window *m_window = nullptr;
    TabBarController *m_tabs = nullptr;
    NavigationController *m_stack = nullptr;
};

void tst_ScreenFocus::initTestCase()
{
    ImageBrowser::setAnimationsEnabled(false);
    PagingScrollView::setAnimationsEnabled(false);
}

void tst_ScreenFocus::init()
{
    NavigationController::setAnimationsEnabled(false);
    // Clicks follow each other here faster than a double click; none is one.
    PointerShield::setHoldMilliseconds(0);
}

void tst_ScreenFocus::cleanup()
{
    delete m_window;
    m_window = nullptr;
    NavigationController::setAnimationsEnabled(false);
    PointerShield::setHoldMilliseconds(-1);
}

void tst_ScreenFocus::show(FormScreen *first, FormScreen *second)
{
    m_tabs = new TabBarController;
    m_stack = new NavigationController(first);
    auto *other = new NavigationController(second);
    m_stack->tabBarItem()->setTitle(QStringLiteral("一"));
    other->tabBarItem()->setTitle(QStringLiteral("二"));
    m_tabs->setViewControllers({m_stack, other});
    m_window = new Window;
    m_window->resize(375, 667);
    m_window->setRootViewController(m_tabs);
    m_window->show();
    m_window->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(m_window));
}

void tst_ScreenFocus::click(QWidget *widget)
{
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(m_window, widget->rect().center()));
}

void tst_ScreenFocus::clickTab(int index)
{
    TabBar *bar = m_tabs->tabBar();
    const int count = int(m_tabs->viewControllers().size());
    const QPoint onItem(bar->width() * (2 * index + 1) / (2 * count), bar->height() / 2);
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, {}, bar->mapTo(m_window, onItem));
    QTRY_COMPARE(m_tabs->selectedIndex(), index);
}

void tst_ScreenFocus::back()
{
    auto *button = m_stack->navigationBar()->findChild<QToolButton *>();
    QVERIFY(button && button->isVisible());
    click(button);
    QTRY_VERIFY(!m_stack->isAnimating());
}

void tst_ScreenFocus::type(const QString &latin1)
{
    for (const QChar c : latin1)
        QTest::keyClick(m_window->windowHandle(), c.toLatin1());
}

void tst_ScreenFocus::keysFollowTheScreenOnTop_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("fieldsOnTop");
    QTest::addColumn<bool>("buttonFirst"); // a button comes before the field on top

    QTest::newRow("push, nothing to type in on top") << Road::Push << 0 << false;
    QTest::newRow("sliding push, nothing to type in on top") << Road::SlidingPush << 0 << false;
    QTest::newRow("push, a button before the field on top") << Road::Push << 1 << true;
    QTest::newRow("tab switch, nothing to type in on top") << Road::TabSwitch << 0 << false;
    QTest::newRow("tab switch, a button before the field on top") << Road::TabSwitch << 1 << true;
}

// The user types in the second field of a form, opens another screen and types on:
// the form keeps its text, the screen on top takes the keys in its first field
// (never a button). Back on the form, the keys go on where they went before.
void tst_ScreenFocus::keysFollowTheScreenOnTop()
{
    QFETCH(Road, road);
    QFETCH(int, fieldsOnTop);
    QFETCH(bool, buttonFirst);
    auto *form = new FormScreen(QStringLiteral("表单"), 2);
    auto *otherTab = new FormScreen(QStringLiteral("另一页"), road == Road::TabSwitch ? fieldsOnTop : 0,
                                    road == Road::TabSwitch && buttonFirst);
    show(form, otherTab);
    if (QTest::currentTestFailed())
        return;
    click(form->fields().at(1));
    type(QStringLiteral("a"));
    QCOMPARE(form->fields().at(1)->text(), QStringLiteral("a"));

    FormScreen *onTop = otherTab;
    if (road == Road::TabSwitch) {
        clickTab(1);
    } else {
        NavigationController::setAnimationsEnabled(road == Road::SlidingPush);
        onTop = new FormScreen(QStringLiteral("上面"), fieldsOnTop, buttonFirst);
        m_stack->pushViewController(onTop, true);
        QTRY_VERIFY(!m_stack->isAnimating());
        QCOMPARE(m_stack->topViewController(), onTop);
    }
    type(QStringLiteral("b"));
    QCOMPARE(form->fields().at(0)->text(), QString());
    QCOMPARE(form->fields().at(1)->text(), QStringLiteral("a"));
    if (fieldsOnTop > 0)
        QCOMPARE(onTop->fields().at(0)->text(), QStringLiteral("b"));
    QVERIFY(QApplication::focusWidget() == nullptr || QApplication::focusWidget()->isVisible());

    if (road == Road::TabSwitch)
        clickTab(0);
    else
        back();
    QVERIFY(form->fields().at(1)->isVisible());
    type(QStringLiteral("c"));
    QCOMPARE(form->fields().at(1)->text(), QStringLiteral("ac"));
    QCOMPARE(form->fields().at(0)->text(), QString());
}

void tst_ScreenFocus::overlayGivesBackOnlyWhatIsShown_data()
{
    QTest::addColumn<Overlay>("overlay");
    QTest::newRow("alert, a screen pushed under it") << Overlay::AlertOverAPush;
    QTest::newRow("alert whose answer closes the screen typed in") << Overlay::AlertThatPops;
    QTest::newRow("pictures closed over the form") << Overlay::PictureBrowser;
}

// An overlay gives the keys back to the field they came from while it is shown, and
// otherwise to the screen on top: the keys typed after it go where the user sees them.
void tst_ScreenFocus::overlayGivesBackOnlyWhatIsShown()
{
    QFETCH(Overlay, overlay);
    auto *form = new FormScreen(QStringLiteral("表单"), 2);
    show(form, new FormScreen(QStringLiteral("另一页"), 1));
    if (QTest::currentTestFailed())
        return;
    click(form->fields().at(1));
    type(QStringLiteral("a"));

    QLineEdit *expected = nullptr; // where the next key lands
    Pictures pictures;
    if (overlay == Overlay::AlertOverAPush) {
        auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("有新消息"), QStringLiteral("取消"), {});
        alert->show(m_window);
        auto *onTop = new FormScreen(QStringLiteral("上面"), 1, true);
        m_stack->pushViewController(onTop, true);
        expected = onTop->fields().at(0);
    } else if (overlay == Overlay::AlertThatPops) {
        auto *closing = new FormScreen(QStringLiteral("问题"), 1);
        m_stack->pushViewController(closing, true);
        click(closing->fields().at(0));
        type(QStringLiteral("q"));
        QPointer<NavigationController> stack = m_stack;
        auto *alert =
            new AlertView(QStringLiteral("提示"), QStringLiteral("已提交"), QStringLiteral("好的"), {}, [stack](int) {
                if (stack)
                    stack->popViewControllerAnimated(false);
            });
        alert->show(m_window);
        expected = form->fields().at(1);
    } else {
        auto *browser = new ImageBrowser;
        browser->setSourceImagesContainerView(form->view());
        browser->setImageCount(1);
        browser->setDelegate(&pictures);
        browser->show();
        QTRY_VERIFY(browser->isVisible());
        expected = form->fields().at(1);
    }
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Escape);
    QTRY_VERIFY(AlertView::visibleAlerts().isEmpty());
    QTRY_VERIFY(!m_window->findChild<ImageBrowser *>());
    QVERIFY(expected->isVisible());

    const QString before = expected->text();
    type(QStringLiteral("b"));
    QCOMPARE(expected->text(), before + QStringLiteral("b"));
    if (expected != form->fields().at(1))
        QCOMPARE(form->fields().at(1)->text(), QStringLiteral("a"));
    QCOMPARE(form->fields().at(0)->text(), QString());
}

void tst_ScreenFocus::focusTakenLateByACoveredScreen_data()
{
    QTest::addColumn<Road>("road");
    QTest::addColumn<int>("fieldsOnTop");
    QTest::newRow("push, a field on top") << Road::Push << 1;
    QTest::newRow("push, nothing to type in on top") << Road::Push << 0;
    QTest::newRow("tab switch, a field on top") << Road::TabSwitch << 1;
}

// A covered screen or a hidden tab puts the focus on its field after the user moved
// on (an answer that came late does it): what the user types goes to the screen on
// top all the same.
void tst_ScreenFocus::focusTakenLateByACoveredScreen()
{
    QFETCH(Road, road);
    QFETCH(int, fieldsOnTop);
    auto *form = new FormScreen(QStringLiteral("表单"), 2);
    auto *otherTab = new FormScreen(QStringLiteral("另一页"), road == Road::TabSwitch ? fieldsOnTop : 0);
    show(form, otherTab);
    if (QTest::currentTestFailed())
        return;
    FormScreen *onTop = otherTab;
    if (road == Road::TabSwitch) {
        clickTab(1);
    } else {
        onTop = new FormScreen(QStringLiteral("上面"), fieldsOnTop);
        m_stack->pushViewController(onTop, true);
    }
    QVERIFY(!form->view()->isVisible());

    form->fields().at(0)->setFocus();
    type(QStringLiteral("xy"));
    QCOMPARE(form->fields().at(0)->text(), QString());
    if (fieldsOnTop > 0)
        QCOMPARE(onTop->fields().at(0)->text(), QStringLiteral("xy"));
}

void tst_ScreenFocus::windowComingBackFocusesNoControl_data()
{
    QTest::addColumn<QString>("before"); // what the user did on the window first
    QTest::newRow("nothing") << "";
    QTest::newRow("a push over it and back") << "push";
    QTest::newRow("another tab and back") << "tab";
    QTest::newRow("a field typed in on a screen pushed over it, and back") << "field";
}

// A screen with a switch and a button and nothing to type in: the user leaves the
// window for another and comes back, with no click between, and presses Space and
// Return. Nothing flips or is pressed, and no ring is drawn; Tab then reaches the
// switch, and Space flips it.
void tst_ScreenFocus::windowComingBackFocusesNoControl()
{
    QFETCH(QString, before);
    auto *controls = new ControlsScreen;
    show(controls, new FormScreen(QStringLiteral("另一页"), 0));
    if (QTest::currentTestFailed())
        return;
    int pressed = 0;
    connect(controls->button(), &Button::touchUpInside, this, [&pressed] { ++pressed; });
    const QImage switchAtRest = controls->toggle()->grab().toImage();
    const QImage buttonAtRest = controls->button()->grab().toImage();
    if (before == QLatin1String("push") || before == QLatin1String("field")) {
        auto *onTop = new FormScreen(QStringLiteral("上面"), before == QLatin1String("field") ? 1 : 0);
        m_stack->pushViewController(onTop, true);
        if (before == QLatin1String("field")) {
            click(onTop->fields().at(0));
            type(QStringLiteral("a"));
            QCOMPARE(onTop->fields().at(0)->text(), QStringLiteral("a"));
        }
        back();
    } else if (before == QLatin1String("tab")) {
        clickTab(1);
        clickTab(0);
    }
    QVERIFY(controls->toggle()->isVisible());

    QVERIFY(switchToAnotherWindowAndBack(m_window));
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Return);
    QVERIFY(!controls->toggle()->isOn());
    QCOMPARE(pressed, 0);
    QCOMPARE(controls->toggle()->grab().toImage(), switchAtRest);
    QCOMPARE(controls->button()->grab().toImage(), buttonAtRest);

    // Coming back once more changes nothing either.
    QVERIFY(switchToAnotherWindowAndBack(m_window));
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
    QVERIFY(!controls->toggle()->isOn());

    QTest::keyClick(m_window->windowHandle(), Qt::Key_Tab);
    QVERIFY(controls->toggle()->grab().toImage() != switchAtRest);
    QTest::keyClick(m_window->windowHandle(), Qt::Key_Space);
    QVERIFY(controls->toggle()->isOn());
    QCOMPARE(pressed, 0);
}

VELKO_TEST_MAIN(tst_ScreenFocus)
#include "tst_screenfocus.moc"
