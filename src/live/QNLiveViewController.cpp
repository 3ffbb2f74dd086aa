/*
 * Builds the live tab's root screen: a segmented page view with the feed at index 0 and three web
 * article pages at 1 to 3, each made by the page view through childViewController when it is first
 * needed. Made pages are kept by index in m_pages, and syncPageAppearance walks them after every
 * page load, page change and appearance, so only the selected page stands appeared, and only while
 * this screen is appearing or appeared. Four notifications each select one page; they are observed
 * from viewDidLoad until destruction.
 */
#include "live/QNLiveViewController.h"

#include "core/net/QNSessionManager.h"
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNStatisticsModel.h"
#include "live/QNLiveMessagesViewController.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/ui/RichTextEditorView.h"
#include "ui/QNContentView.h"
#include "ui/QNScrollPageView.h"
#include "ui/QNWebViewController.h"
#include "ui/TabPageLayout.h"

#include <QTimer>
#include <QWidget>

namespace {

// Indexed by page index less one: articleURLString maps pages 1 to 3 onto these.
const char *const kArticlePaths[] = {
    "/article?type=1&from=1",
    "/article?type=2&from=1",
    "/article?type=3&from=1",
};

} // namespace

QNLiveViewController::QNLiveViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNLiveViewController::~QNLiveViewController()
{
    enableImportantNotificationObserving(false);
    enableOpenNewsBeforeNotificationObserving(false);
    enableOpenMarketMarkingNotificationObserving(false);
    enableOpenMarketReplayNotificationObserving(false);
}

QString QNLiveViewController::articleURLString(int index)
{
    // Only the three article pages have an address; the feed's index 0 and any other index give an
    // empty string.
    if (index < 1 || index > 3)
        return QString();
    QString base = QNSessionManager::sharedWWWSessionManager().baseURL().toString();
    // Every trailing slash goes, because each path brings its own leading one; a base ending in
    // "//" loses both.
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base + QLatin1String(kArticlePaths[index - 1]);
}

void QNLiveViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("直播池"));

    m_titles = {QStringLiteral("直播池"), QStringLiteral("盘前新闻"), QStringLiteral("盘中定点"), QStringLiteral("盘后复盘")};
    // Sized to the titles before the page view exists, so childViewController can store each page
    // at its index.
    m_pages.resize(m_titles.size());

    m_scrollPageView =
        new QNScrollPageView(qn::tabPageScrollPageViewFrame(), qn::tabPageSegmentStyle(), m_titles, this, this, view());
    m_scrollPageView->show();

    enableImportantNotificationObserving(true);
    enableOpenNewsBeforeNotificationObserving(true);
    enableOpenMarketMarkingNotificationObserving(true);
    enableOpenMarketReplayNotificationObserving(true);
}

void QNLiveViewController::viewDidAppear(bool animated)
{
    QNBaseViewController::viewDidAppear(animated);
    if (m_scrollPageView)
        reportStatisticsWithPageScrollViewIndex(m_scrollPageView->selectedIndex());
    syncPageAppearance();
}

int QNLiveViewController::numberOfChildViewControllers()
{
    return int(m_titles.size());
}

ViewController *QNLiveViewController::childViewController(ViewController *reuseViewController, int index)
{
    // A reused controller is handed back as it is and is not recorded in m_pages again.
    if (reuseViewController)
        return reuseViewController;
    ViewController *page = nullptr;
    if (index == 0) {
        // The feed is also kept on its own, so a page change can end its question editing.
        auto *feed = new QNLiveMessagesViewController;
        m_messagesViewController = feed;
        page = feed;
    } else if (index >= 1 && index <= 3) {
        page = new QNWebViewController(articleURLString(index));
    }
    if (page) {
        // m_pages holds guarded pointers: a page that is destroyed reads as null and
        // syncPageAppearance skips it.
        m_pages[index] = page;
        // The widget puts the page's view in place after this returns.
        QTimer::singleShot(0, this, &QNLiveViewController::syncPageAppearance);
    }
    return page;
}

void QNLiveViewController::didScrollToViewControllerAtIndex(int index)
{
    reportStatisticsWithPageScrollViewIndex(index);
    // Ends the feed's question editing on every page change; richTextEditor() makes the editor if
    // it doesn't exist yet.
    if (m_messagesViewController)
        m_messagesViewController->richTextEditor()->resignFirstResponder();
    // Syncs at once the pages that already exist; the deferred call also reaches a page the widget
    // makes in its next layout pass.
    syncPageAppearance();
    // A page seen for the first time is made on the widget's next layout pass.
    QTimer::singleShot(0, this, &QNLiveViewController::syncPageAppearance);
}

void QNLiveViewController::reportStatisticsWithPageScrollViewIndex(int index)
{
    QNStatisticsModel &statistics = QNStatisticsModel::sharedStatisticsModel();
    switch (index) {
    case 0:
        statistics.reportLiveMessagesPageAccess();
        break;
    case 1:
        statistics.reportNewsBeforePageAccess();
        break;
    case 2:
        statistics.reportMarkingPageAccess();
        break;
    case 3:
        statistics.reportReplayPageAccess();
        break;
    default:
        break;
    }
}

void QNLiveViewController::selectPage(int index)
{
    if (m_scrollPageView)
        m_scrollPageView->setSelectedIndex(index, true);
}

void QNLiveViewController::observeNotificationSelectingPage(const char *name, int index, bool enable)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    if (enable)
        center.addObserver(QString::fromLatin1(name), this, [this, index](const Notification &) { selectPage(index); });
    else
        center.removeObserver(this, QString::fromLatin1(name));
}

void QNLiveViewController::enableImportantNotificationObserving(bool enable)
{
    observeNotificationSelectingPage(kReceiveImportantMessageNotification, 0, enable);
}

void QNLiveViewController::enableOpenNewsBeforeNotificationObserving(bool enable)
{
    observeNotificationSelectingPage(kOpenNewsBeforeNotification, 1, enable);
}

void QNLiveViewController::enableOpenMarketMarkingNotificationObserving(bool enable)
{
    observeNotificationSelectingPage(kOpenMarketMarkingNotification, 2, enable);
}

void QNLiveViewController::enableOpenMarketReplayNotificationObserving(bool enable)
{
    observeNotificationSelectingPage(kOpenMarketReplayNotification, 3, enable);
}

ViewController *QNLiveViewController::shownPage() const
{
    if (!m_scrollPageView)
        return nullptr;
    const int index = m_scrollPageView->selectedIndex();
    // selectedIndex may be negative or past the pages recorded so far; both give null.
    if (index < 0 || index >= m_pages.size())
        return nullptr;
    return m_pages.at(index);
}

QList<ViewController *> QNLiveViewController::appearanceChildren() const
{
    ViewController *page = shownPage();
    // Only a page whose view is loaded takes part in appearance forwarding.
    if (page && page->isViewLoaded())
        return {page};
    return {};
}

void QNLiveViewController::syncPageAppearance()
{
    // Appearing counts as shown, so the selected page appears within the host's own transition.
    const bool hostShown = appearance() == Appearance::Appeared || appearance() == Appearance::Appearing;
    ViewController *current = shownPage();
    for (const QPointer<ViewController> &page : std::as_const(m_pages)) {
        if (!page || !page->isViewLoaded())
            continue;
        const bool shouldShow = hostShown && page == current;
        // Each transition is begun and ended at once, without animation; a page caught between
        // Disappeared and Appeared is left as it stands.
        if (shouldShow && page->appearance() == Appearance::Disappeared) {
            page->beginAppearanceTransition(true, false);
            page->endAppearanceTransition();
        } else if (!shouldShow && page->appearance() == Appearance::Appeared) {
            page->beginAppearanceTransition(false, false);
            page->endAppearanceTransition();
        }
    }
}
