#include "live/QNLiveMessagesViewController.h"

#include "account/QNLoginViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/DateHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "core/foundation/QNConfiguration.h"
#include "core/foundation/QNKeyboardStateListener.h"
#include "core/foundation/QNValidator.h"
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNPushModel.h"
#include "core/services/QNStatisticsModel.h"
#include "core/services/QNStatusHUD.h"
#include "live/QNAttributedTextContentView.h"
#include "live/QNLiveMessageCell.h"
#include "live/QNLiveMessageSenderFilterView.h"
#include "live/QNLiveMessageTimeAxisView.h"
#include "live/model/QNLiveMessageListModel.h"
#include "live/model/QNLiveMessageSenderFilterOption.h"
#include "live/model/QNLiveMessageTimeAxisModel.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/foundation/DelayedCall.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/KeyboardNotifications.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SocialService.h"
#include "platform/text/HTMLAttributedStringBuilder.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/ImageBrowser.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/KeyboardNotifier.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/RefreshFooter.h"
#include "platform/ui/RefreshHeader.h"
#include "platform/ui/RichTextEditorView.h"
#include "platform/ui/TabBar.h"
#include "platform/ui/TabBarController.h"
#include "platform/ui/TableView.h"
#include "ui/ButtonHelpers.h"
#include "ui/QNShareAnimationView.h"

#include <QEasingCurve>
#include <QEvent>
#include <QJsonValue>
#include <QLabel>
#include <QPainter>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QRegularExpression>
#include <QTextCursor>
#include <QTimer>
#include <QUrl>
#include <QVariantAnimation>

#include <algorithm>
#include <utility>

namespace {

const QString kBreakingNewsTitle = QStringLiteral("突发君");
const QString kUnusualMovesTitle = QStringLiteral("异动君");
const QString kBannerTitle = QStringLiteral("有新消息哦");
constexpr qreal kBannerOpacity = 0.9;
const QString kLoadFailedText = QStringLiteral("数据请求失败");
const QString kQuestionFailedText = QStringLiteral("提问失败");
const QString kQuestionOutcomeUnknownText = QStringLiteral("提问结果未知，请先查看直播");
const QString kCopiedText = QStringLiteral("复制完成");
const QString kShareSlogan = QStringLiteral("盘面异动直播 只做龙头狙击涨停股");
const QString kDefaultFinanceWebHost = QStringLiteral("finance.velko.example");
int s_updateInterval = QNLiveMessagesViewController::kUpdateIntervalMilliseconds;

// A page that starts fewer than this many points before the end of the timeline
// reaches the newest messages, so it needs no footer.
constexpr int kJumpPageSpan = 10;
constexpr double kQuestionBarMinimumHeight = 32;
constexpr double kQuestionBarMaximumHeight = 60;
constexpr double kQuestionBarTextPadding = 18;

QColor hex(const char *value)
{
    return qn::colorWithHexString(QString::fromLatin1(value));
}

QRect roundedRect(double x, double y, double width, double height)
{
    return QRect(qRound(x), qRound(y), qMax(0, qRound(width)), qMax(0, qRound(height)));
}

// The question bar: a light strip with a faint hairline along its top edge.
class QuestionBar : public QWidget
{
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), hex("f7f7f7"));
        QColor line = hex("838383");
        line.setAlphaF(0.26);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(0, 0, width(), qMax(0.5, H(0.5))), line);
    }
};

// What the image browser asks about the pictures of one message; lives as long
// as the browser it answers.
class MessageImagesSource : public QObject, public ImageBrowserDelegate
{
public:
    struct Entry {
        QUrl url;
        QPixmap placeholder;
        QPointer<QWidget> sourceView;
    };

    MessageImagesSource(QList<Entry> entries, QObject *parent)
        : QObject(parent)
        , m_entries(std::move(entries))
    {
    }

    QPixmap placeholderImageForIndex(ImageBrowser *, int index) override { return m_entries.value(index).placeholder; }
    QUrl highQualityImageURLForIndex(ImageBrowser *, int index) override { return m_entries.value(index).url; }
    QWidget *sourceViewForIndex(ImageBrowser *, int index) override { return m_entries.value(index).sourceView; }

private:
    QList<Entry> m_entries;
};

// The refresh controls' state labels use the system font of 17 points.
void setRefreshLabelFont(QWidget *control)
{
    if (auto *label = control->findChild<QLabel *>())
        label->setStyleSheet(QStringLiteral("color: #757575; font-size: 17px;"));
}

// The statistics number of a share target.
int sharingActionIndex(const QString &shareType)
{
    if (shareType == QLatin1String(kSocialPlatformWechatTimeline))
        return 0;
    if (shareType == QLatin1String(kSocialPlatformWechatSession))
        return 1;
    if (shareType == QLatin1String(kSocialPlatformQQ))
        return 2;
    if (shareType == QLatin1String(kSocialPlatformQzone))
        return 4;
    if (shareType == QLatin1String(kSocialPlatformSina))
        return 5;
    return -1;
}

QString timeAxisIdOf(const QNLiveMessageItem &item)
{
    return (item.isMine() ? QStringLiteral("q") : QStringLiteral("n")) + item.messageId();
}

// The poll's newest id counts the editors' messages. The user's questions are
// numbered in a series of their own, so a question's id says nothing about where the
// editors' messages have got to.
QString newestEditorMessageId(const QNLiveMessageListModel::ItemList &items)
{
    for (auto it = items.crbegin(); it != items.crend(); ++it) {
        if (!(*it)->isMine() && !(*it)->messageId().isEmpty())
            return (*it)->messageId();
    }
    return {};
}

// Whether the editors' message `id` is `other` or came after it: the server numbers
// them in the order they were published.
bool isSameOrLaterMessageId(const QString &id, const QString &other)
{
    bool idIsNumber = false;
    bool otherIsNumber = false;
    const qlonglong a = id.toLongLong(&idIsNumber);
    const qlonglong b = other.toLongLong(&otherIsNumber);
    return idIsNumber && otherIsNumber ? a >= b : id == other;
}

// Whether the user's question `id` was asked after the question `other`: the server
// numbers them in the order they were asked. Ids that are no numbers only tell
// questions apart.
bool isLaterQuestionId(const QString &id, const QString &other)
{
    bool idIsNumber = false;
    bool otherIsNumber = false;
    const qlonglong a = id.toLongLong(&idIsNumber);
    const qlonglong b = other.toLongLong(&otherIsNumber);
    return idIsNumber && otherIsNumber ? a > b : id != other;
}

QStringList questionIdsOf(const QNLiveMessageListModel::ItemList &items)
{
    QStringList ids;
    for (const std::shared_ptr<QNLiveMessageItem> &item : items) {
        if (item->isMine() && !item->messageId().isEmpty())
            ids << item->messageId();
    }
    return ids;
}

// A message's words as a reader sees them, whitespace collapsed: the server hands a
// question back in markup of its own, not necessarily the editor's.
QString wordsOfMessage(const QString &html)
{
    return HTMLAttributedStringBuilder().build(html).text().simplified();
}

} // namespace

QNLiveMessagesViewController::QNLiveMessagesViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNLiveMessagesViewController::~QNLiveMessagesViewController()
{
    stopUpdateTimer();
    enableImportantNotificationObserving(false);
    enableObservingApplicationWillEnterForegroundNotification(false);
    enableKeyboardObserving(false);
    DelayedCall::cancelPreviousPerformRequests(this);
    // The table asks its data source while it is torn down with the view.
    if (m_tableView) {
        m_tableView->setDataSource(nullptr);
        m_tableView->setDelegate(nullptr);
    }
}

// MARK: - Parts

RefreshHeader *QNLiveMessagesViewController::refreshHeader() const
{
    return m_refreshHeader;
}

RefreshFooter *QNLiveMessagesViewController::refreshFooter() const
{
    return m_refreshFooter;
}

QTimer *QNLiveMessagesViewController::updateTimer() const
{
    return m_updateTimer;
}

QNLiveMessageListModel *QNLiveMessagesViewController::listModel()
{
    if (!m_listModel)
        m_listModel = new QNLiveMessageListModel(this);
    return m_listModel;
}

QNLiveMessageTimeAxisModel *QNLiveMessagesViewController::timeAxisModel()
{
    if (!m_timeAxisModel)
        m_timeAxisModel = new QNLiveMessageTimeAxisModel(this);
    return m_timeAxisModel;
}

QNLiveMessageSenderFilterView *QNLiveMessagesViewController::senderFilterView()
{
    if (!m_senderFilterView) {
        QPointer<QNLiveMessagesViewController> self(this);
        auto breakingNews = std::make_shared<QNLiveMessageSenderFilterOption>(
            kBreakingNewsTitle, true, [self](QNLiveMessageSenderFilterOption &, bool selected) {
                if (self)
                    self->senderFilterChanged(QNAuthorFilterKindBreakingNews, selected);
            });
        auto unusualMoves = std::make_shared<QNLiveMessageSenderFilterOption>(
            kUnusualMovesTitle, true, [self](QNLiveMessageSenderFilterOption &, bool selected) {
                if (self)
                    self->senderFilterChanged(QNAuthorFilterKindUnusualMoves, selected);
            });
        m_senderFilterView = new QNLiveMessageSenderFilterView({breakingNews, unusualMoves}, view());
        m_senderFilterView->show();
    }
    return m_senderFilterView;
}

Button *QNLiveMessagesViewController::shareButton()
{
    if (!m_shareButton) {
        auto *button = new Button(senderFilterView());
        const QPixmap image = Images::named(QStringLiteral("live_share_small"));
        button->setImage(image, Button::Normal);
        button->setImage(image, Button::Highlighted);
        connect(button, &Button::touchUpInside, this, &QNLiveMessagesViewController::shareButtonTouched);
        button->show();
        m_shareButton = button;
        qn::setEnlargeEdge(button, float(H(9)), float(W(21)), float(H(10)), float(W(21)));
    }
    return m_shareButton;
}

TableView *QNLiveMessagesViewController::tableView()
{
    if (!m_tableView) {
        auto *table = new TableView(view());
        auto *footer = new QWidget;
        footer->setFixedHeight(4);
        footer->resize(view()->width(), 4);
        table->setTableFooterView(footer);
        QPalette palette = table->palette();
        palette.setColor(QPalette::Window, hex("f7f7f7"));
        table->setPalette(palette);
        table->setAutoFillBackground(true);
        table->setAllowsSelection(true);
        table->setShowsSeparators(false);
        table->setDataSource(this);
        table->setDelegate(this);
        table->registerCell(QString::fromLatin1(QNLiveMessageCell::kReuseIdentifier),
                            [] { return new QNLiveMessageCell; });
        connect(table, &ScrollView::willBeginDragging, this, [this] {
            if (m_richTextEditor)
                m_richTextEditor->resignFirstResponder();
        });
        table->show();
        m_tableView = table;
        setRefreshHeaderHidden(false);
    }
    return m_tableView;
}

QNLiveMessageTimeAxisView *QNLiveMessagesViewController::timeAxisView()
{
    if (!m_timeAxisView) {
        m_timeAxisView = new QNLiveMessageTimeAxisView({}, this, view());
        m_timeAxisView->show();
    }
    return m_timeAxisView;
}

QWidget *QNLiveMessagesViewController::bottomView()
{
    if (!m_bottomView) {
        m_bottomView = new QuestionBar(view());
        m_bottomView->installEventFilter(this);
        m_bottomView->show();
    }
    return m_bottomView;
}

RichTextEditorView *QNLiveMessagesViewController::richTextEditor()
{
    if (!m_richTextEditor) {
        auto *editor = new RichTextEditorView(bottomView());
        editor->setTextContentViewEdgeInsets(QMarginsF(8, 8, 8, 8));
        editor->setDefaultFontFamily(qn::pingFangSCOrSystemFontFamilyName());
        editor->setDefaultFontSize(W(16));
        editor->setMaxImageDisplaySize(QSizeF(200, 160));
        editor->setAutocapitalizationType(RichTextEditorView::AutocapitalizationType::Sentences);
        editor->setSpellCheckingEnabled(true);
        editor->setReturnKeyType(RichTextEditorView::ReturnKeyType::Send);
        editor->setEnablesReturnKeyAutomatically(true);
        editor->setContentInset(QMargins());
        HTMLAttributedStringOptions defaults = editor->textDefaults();
        defaults.keepUnknownAttributes = true;
        defaults.underlineLinks = false;
        defaults.linkColor = hex("1e90ff");
        defaults.textColor = hex("000000");
        defaults.linkHighlightColor = QColor(Qt::red);
        defaults.defaultFontSize = W(16);
        defaults.defaultFontFamily = qn::pingFangSCOrSystemFontFamilyName();
        defaults.maximumImageSize = QSizeF(200, 160);
        editor->setTextDefaults(defaults);
        editor->setDelegate(this);
        // Only the prompt leads into the editor; a window that gains the focus must
        // not hand it to the editor (and bring the keyboard up) by itself.
        editor->setFocusPolicy(Qt::ClickFocus);
        editor->show();
        m_richTextEditor = editor;
    }
    return m_richTextEditor;
}

Button *QNLiveMessagesViewController::bottomViewOverlay()
{
    if (!m_bottomViewOverlay) {
        auto *button = new Button(bottomView());
        const QPixmap board = Images::named(QStringLiteral("live_question_board"));
        const QPixmap icon = Images::named(QStringLiteral("live_question"), QSize(qRound(W(15)), qRound(H(12))));
        const QString title = QStringLiteral("提问");
        for (Button::State state : {Button::Normal, Button::Highlighted}) {
            button->setBackgroundImage(board, state);
            button->setImage(icon, state);
            button->setTitle(title, state);
            button->setTitleColor(hex("868686"), state);
        }
        button->setTitleFont(qn::pingFangSCLightOrSystemFontOfSize(W(13)));
        // Icon and title stay centred together, 9/375 W apart.
        const int gap = qRound(W(9));
        button->setImageEdgeInsets(QMargins(0, 0, gap / 2, 0));
        button->setTitleEdgeInsets(QMargins(gap - gap / 2, 0, 0, 0));
        connect(button, &Button::touchUpInside, this, &QNLiveMessagesViewController::questionButtonTouched);
        if (m_richTextEditor)
            button->setGeometry(m_richTextEditor->geometry());
        button->show();
        button->raise();
        m_bottomViewOverlay = button;
    }
    return m_bottomViewOverlay;
}

Button *QNLiveMessagesViewController::messageBannarBar()
{
    if (!m_messageBannarBar) {
        auto *button = new Button(view());
        // Nine-tenths opaque, painted straight in translucent colours: an opacity effect
        // would render the bar off screen on every frame of its slide.
        QColor background = hex("6ecfce");
        background.setAlphaF(kBannerOpacity);
        button->setBackgroundColor(background);
        button->setTitle(kBannerTitle);
        QColor title(Qt::white);
        title.setAlphaF(kBannerOpacity);
        button->setTitleColor(title);
        QFont font = button->titleFont();
        font.setPixelSize(14);
        button->setTitleFont(font);
        const int top = m_senderFilterView ? m_senderFilterView->geometry().bottom() + 1 : 0;
        button->setGeometry(0, top, view()->width(), 0);
        connect(button, &Button::touchUpInside, this, &QNLiveMessagesViewController::messageBannarBarTouched);
        m_messageBannarBar = button;
    }
    return m_messageBannarBar;
}

// MARK: - Life cycle

void QNLiveMessagesViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    QWidget *root = view();
    root->installEventFilter(this);

    senderFilterView();
    shareButton();
    tableView();
    bottomView();
    timeAxisView();
    richTextEditor();
    // Stacking, later on top: filter bar, table, bottom bar, time axis, banner.
    m_senderFilterView->lower();
    m_tableView->stackUnder(m_bottomView);
    m_senderFilterView->stackUnder(m_tableView);
    m_timeAxisView->raise();
    m_timeAxisView->hide();
    layoutViews();

    loadModel();
    loadTimeAxis();

    messageBannarBar()->raise();
    messageBannarBar()->hide();

    enableImportantNotificationObserving(true);
    enableObservingApplicationWillEnterForegroundNotification(true);
}

void QNLiveMessagesViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    // A bar left raised over an editor without the focus rides on no keyboard of this
    // screen's: the screen comes back with it at rest.
    if (m_keyboardShown && !richTextEditor()->hasFocus())
        putQuestionBarAtRest();
    enableKeyboardObserving(true);
    startUpdateTimer();
    // Back in view, the feed catches up at once rather than at the first tick: a
    // question asked in the meantime would otherwise stand under the list as it was
    // left, with what came meanwhile arriving below it.
    if (std::exchange(m_outOfView, false))
        loadModelUpdates();
}

void QNLiveMessagesViewController::viewWillDisappear(bool animated)
{
    QNBaseViewController::viewWillDisappear(animated);
    richTextEditor()->resignFirstResponder();
    stopUpdateTimer();
    m_outOfView = true;
}

void QNLiveMessagesViewController::viewDidDisappear(bool animated)
{
    QNBaseViewController::viewDidDisappear(animated);
    enableKeyboardObserving(false);
}

bool QNLiveMessagesViewController::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::Resize:
        if (watched == view())
            layoutViews();
        else if (watched == m_bottomView)
            placeEditor(); // the editor resizes with its bar
        else if (watched == m_watchedTabBar)
            layoutViews();
        break;
    case QEvent::Move:
    case QEvent::Show:
    case QEvent::Hide:
        // The tab bar may be placed or shown after this screen's first layout pass,
        // and this view may be put under it only when it is shown.
        if (watched == m_watchedTabBar || (watched == view() && event->type() == QEvent::Show))
            layoutViews();
        break;
    default:
        break;
    }
    return QNBaseViewController::eventFilter(watched, event);
}

// MARK: - Layout

QRect QNLiveMessagesViewController::bottomViewRestingFrame() const
{
    QWidget *root = const_cast<QNLiveMessagesViewController *>(this)->view();
    // On a phone the screen runs on under the tab bar; where this screen's view
    // ends above the bar already, nothing of it is covered. Positions are taken in
    // the tab bar's parent and the bar counts unless it was hidden on purpose, so the
    // answer holds before the window is shown and whatever was laid out first; the
    // tab bar's moves and this view's showing lay the screen out again.
    int covered = 0;
    if (TabBar *bar = m_watchedTabBar.data(); bar && !bar->isHidden()) {
        QWidget *common = bar->parentWidget();
        if (common && common->isAncestorOf(root)) {
            const int viewBottom = root->mapTo(common, QPoint(0, root->height())).y();
            covered = qBound(0, viewBottom - bar->y(), TabBar::kHeight);
        }
    }
    const double height = H(40);
    return roundedRect(0, root->height() - covered - height, root->width(), height);
}

void QNLiveMessagesViewController::watchTabBar()
{
    TabBar *bar = nullptr;
    if (TabBarController *tabs = tabBarController(); tabs && tabs->isViewLoaded())
        bar = tabs->tabBar();
    if (bar == m_watchedTabBar)
        return;
    if (m_watchedTabBar)
        m_watchedTabBar->removeEventFilter(this);
    m_watchedTabBar = bar;
    if (bar)
        bar->installEventFilter(this);
}

void QNLiveMessagesViewController::layoutViews()
{
    if (!isViewLoaded() || !m_senderFilterView || !m_tableView || !m_bottomView || !m_timeAxisView)
        return;
    QWidget *root = view();
    const int width = root->width();
    watchTabBar();

    const QRect filterFrame = roundedRect(0, 0, width, H(32));
    m_senderFilterView->setGeometry(filterFrame);
    if (m_shareButton) {
        const double top = H(9);
        const double buttonWidth = W(17);
        m_shareButton->setGeometry(
            roundedRect(filterFrame.width() - W(21) - buttonWidth, top, buttonWidth, filterFrame.height() - top - H(10)));
    }
    const int filterBottom = filterFrame.y() + filterFrame.height();

    // The bar keeps the frame the keyboard gave it while the keyboard is up.
    if (!m_keyboardShown) {
        const QRect bar = bottomViewRestingFrame();
        m_bottomView->setGeometry(bar);
        m_tableView->setGeometry(0, filterBottom, width, qMax(0, bar.y() - filterBottom));
        m_timeAxisView->setGeometry(roundedRect(0, filterBottom, W(51), qMax(0, bar.y() - filterBottom)));
    }
    placeEditor();
    if (!m_laidOut) {
        m_laidOut = true;
        // The prompt is made when the editor has its first frame.
        bottomViewOverlay();
    }
    // A window laid out anew (the first real size comes after the first pass here)
    // puts the prompt back over the editor at rest.
    if (!m_keyboardShown && m_bottomViewOverlay && m_richTextEditor)
        m_bottomViewOverlay->setGeometry(m_richTextEditor->geometry());
    if (m_messageBannarBar) {
        QRect banner = m_messageBannarBar->geometry();
        banner.moveTop(filterBottom);
        banner.setWidth(width);
        m_messageBannarBar->setGeometry(banner);
    }
}

void QNLiveMessagesViewController::placeEditor()
{
    if (!m_richTextEditor || !m_bottomView)
        return;
    const QRect editor = roundedRect(W(10), H(7), m_bottomView->width() - 2 * W(10), m_bottomView->height() - 2 * H(7));
    m_richTextEditor->setGeometry(editor);
    m_richTextEditor->setCornerRadius(editor.height() / 2.0);
}

// MARK: - Table

int QNLiveMessagesViewController::numberOfRows(TableView *, int)
{
    return m_listModel ? m_listModel->count() : 0;
}

TableViewCell *QNLiveMessagesViewController::cellForRow(TableView *table, const IndexPath &indexPath)
{
    auto *cell = static_cast<QNLiveMessageCell *>(
        table->dequeueReusableCell(QString::fromLatin1(QNLiveMessageCell::kReuseIdentifier), indexPath));
    if (!cell)
        return nullptr;
    cell->setObject(listModel()->messageAt(indexPath.row));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->setTextViewDelegate(this);
    return cell;
}

qreal QNLiveMessagesViewController::heightForRow(TableView *table, const IndexPath &indexPath)
{
    return QNLiveMessageCell::tableView(table, listModel()->messageAt(indexPath.row));
}

void QNLiveMessagesViewController::didSelectRow(TableView *, const IndexPath &)
{
    richTextEditor()->resignFirstResponder();
}

void QNLiveMessagesViewController::reloadTable()
{
    if (m_tableView)
        m_tableView->reloadData();
    dropKeptWordsOfQuestionsInTheFeed();
}

// MARK: - Refresh controls

void QNLiveMessagesViewController::setRefreshHeaderHidden(bool hidden)
{
    if (!m_tableView)
        return;
    // A hidden control must neither take room nor load when the list is pulled, so
    // it is taken away while hidden and made anew when shown.
    if (hidden) {
        if (m_refreshHeader) {
            m_refreshHeader->endRefreshing();
            delete m_refreshHeader.data();
        }
        return;
    }
    if (m_refreshHeader)
        return;
    QPointer<QNLiveMessagesViewController> self(this);
    auto *header = new RefreshHeader(m_tableView, [self] {
        if (self)
            self->loadPrevious();
    });
    header->setTitle(QStringLiteral("下拉加载更多"), RefreshHeader::State::Idle);
    header->setTitle(QStringLiteral("放开后开始加载"), RefreshHeader::State::Pulling);
    header->setTitle(QStringLiteral("努力加载中..."), RefreshHeader::State::Refreshing);
    setRefreshLabelFont(header);
    m_refreshHeader = header;
}

void QNLiveMessagesViewController::setRefreshFooterHidden(bool hidden)
{
    if (!m_tableView)
        return;
    if (hidden) {
        delete m_refreshFooter.data();
        return;
    }
    if (m_refreshFooter) {
        // A new page below the jump starts ready to load again.
        m_refreshFooter->resetNoMoreData();
        return;
    }
    QPointer<QNLiveMessagesViewController> self(this);
    auto *footer = new RefreshFooter(m_tableView, [self] {
        if (self)
            self->loadNext();
    });
    footer->setTitle(QStringLiteral("点击或者拉拽以加载更新数据"), RefreshFooter::State::Idle);
    footer->setTitle(QStringLiteral("努力加载中"), RefreshFooter::State::Refreshing);
    footer->setTitle(QStringLiteral("没有更多数据了..."), RefreshFooter::State::NoMoreData);
    setRefreshLabelFont(footer);
    m_refreshFooter = footer;
}

void QNLiveMessagesViewController::endHeaderRefreshing()
{
    if (m_refreshHeader)
        m_refreshHeader->endRefreshing();
}

void QNLiveMessagesViewController::endFooterRefreshing()
{
    if (m_refreshFooter)
        m_refreshFooter->endRefreshing();
}

// MARK: - Loading

void QNLiveMessagesViewController::loadModel()
{
    loadFirstPage({});
}

void QNLiveMessagesViewController::loadFirstPage(std::function<void()> then)
{
    QPointer<QNLiveMessagesViewController> self(this);
    listModel()->loadOnSuccess(
        [self, then](QNBaseListModel &) {
            if (!self)
                return;
            self->reloadTable();
            self->m_latestId = newestEditorMessageId(self->listModel()->messageItems());
            self->m_showingDetachedPage = false;
            self->endHeaderRefreshing();
            self->setRefreshHeaderHidden(false);
            // The newest page has nothing newer below it to load.
            self->setRefreshFooterHidden(true);
            if (then)
                then();
        },
        [self](QNBaseListModel &, const Error &) {
            if (!self)
                return;
            self->endHeaderRefreshing();
            self->endFooterRefreshing();
            QNStatusHUD::shared().showErrorWithStatus(kLoadFailedText);
            QNStatusHUD::shared().dismissWithDelay(1.0);
        });
}

int QNLiveMessagesViewController::updateInterval()
{
    return s_updateInterval;
}

void QNLiveMessagesViewController::setUpdateInterval(int milliseconds)
{
    s_updateInterval = qMax(1, milliseconds);
}

QTimer *QNLiveMessagesViewController::startUpdateTimer()
{
    stopUpdateTimer();
    auto *timer = new QTimer(this);
    timer->setInterval(s_updateInterval);
    timer->setSingleShot(false);
    connect(timer, &QTimer::timeout, this, &QNLiveMessagesViewController::loadModelUpdates);
    timer->start();
    m_updateTimer = timer;
    return timer;
}

void QNLiveMessagesViewController::stopUpdateTimer()
{
    if (m_updateTimer) {
        m_updateTimer->stop();
        delete m_updateTimer.data();
    }
}

void QNLiveMessagesViewController::loadModelUpdates()
{
    // A load still under way is left to finish: against a slow server a new one every
    // tick would cancel each before it could answer.
    if (!timeAxisModel()->isLoading())
        loadTimeAxis();
    QNLiveMessageListModel *model = listModel();
    // Records of another sender filter (a switch whose reload failed) are replaced
    // as an empty list is filled: new messages of the current filter don't belong
    // behind them.
    if ((model->count() == 0 && QNValidator::isEmptyString(m_latestId)) || model->holdsRecordsOfAnotherFilter()) {
        if (!model->isReplacingList())
            loadModel();
        return;
    }
    QPointer<QNLiveMessagesViewController> self(this);
    if (m_showingDetachedPage) {
        // New messages are only announced: appended behind a page from earlier in
        // the day they would leave a gap that nothing fills.
        model->loadUpdatesBasedOnLastId(
            m_latestId,
            [self](QNLiveMessageListModel &, const QNLiveMessageListModel::ItemList &items, const QList<int> &) {
                // A newer page may have reached the live end meanwhile: the next poll
                // asks again and appends.
                if (!self || !self->m_showingDetachedPage)
                    return;
                const QString newest = newestEditorMessageId(items);
                if (newest.isEmpty())
                    return;
                self->m_latestId = newest;
                self->showMessageBannar();
            },
            {}, QNLiveMessageListModel::Updates::Report);
        return;
    }
    model->loadUpdatesBasedOnLastId(
        m_latestId,
        [self](QNLiveMessageListModel &model, const QNLiveMessageListModel::ItemList &items, const QList<int> &positions) {
            if (!self || items.isEmpty())
                return;
            const QString newest = newestEditorMessageId(items);
            if (!newest.isEmpty())
                self->m_latestId = newest;
            const int first = positions.isEmpty() ? model.count() - int(items.size()) : positions.first();
            if (first <= 0) {
                self->showMessageBannar();
                self->reloadTable();
                return;
            }
            TableView *table = self->tableView();
            const bool lastRowWasVisible = table->indexPathsForVisibleRows().contains(IndexPath(0, first - 1));
            self->reloadTable();
            if (lastRowWasVisible || self->m_shouldScollToNewestMessageBecauseAppHasGoneToBackground) {
                // To the end of the list: a question asked while the messages were on
                // their way stands after them.
                const int lastRow = model.count() - 1;
                if (lastRow >= 0)
                    table->scrollToRow(IndexPath(0, lastRow), TableView::ScrollPosition::Bottom, true);
                self->m_shouldScollToNewestMessageBecauseAppHasGoneToBackground = false;
            } else {
                self->showMessageBannar();
            }
        });
}

void QNLiveMessagesViewController::loadPrevious()
{
    if (!m_refreshHeader) {
        // The header was taken away while the pull was under way.
        return;
    }
    QPointer<QNLiveMessagesViewController> self(this);
    listModel()->loadPreviousOnSuccess(
        [self](QNLiveMessageListModel &model, const QNLiveMessageListModel::ItemList &items, const QList<int> &) {
            if (!self)
                return;
            if (items.isEmpty()) {
                self->endHeaderRefreshing();
                self->setRefreshHeaderHidden(true);
                return;
            }
            self->reloadTable();
            self->setRefreshHeaderHidden(false);
            self->endHeaderRefreshing();
            // Keeps the message that was first in view where the reader left it; into a
            // list that was empty the page shows from its top.
            const int formerFirst = int(items.size());
            self->tableView()->scrollToRow(IndexPath(0, formerFirst < model.count() ? formerFirst : 0),
                                           TableView::ScrollPosition::Top, false);
        },
        [self](QNLiveMessageListModel &, const Error &) {
            if (self)
                self->endHeaderRefreshing();
        });
}

void QNLiveMessagesViewController::loadNext()
{
    QPointer<QNLiveMessagesViewController> self(this);
    listModel()->loadNextOnSuccess(
        [self](QNLiveMessageListModel &model, const QNLiveMessageListModel::ItemList &items, const QList<int> &,
               int received) {
            if (!self)
                return;
            if (received == 0) {
                // Nothing newer on the server: the list reaches the newest messages
                // again, and polls may append.
                self->m_showingDetachedPage = false;
                if (self->m_refreshFooter)
                    self->m_refreshFooter->endRefreshingWithNoMoreData();
                self->setRefreshFooterHidden(true);
                return;
            }
            if (!items.isEmpty())
                self->reloadTable();
            self->endFooterRefreshing();
            // A page of messages the list holds already says nothing of what follows
            // them: the list itself tells whether it reaches the live end.
            self->pageMayReachTheLiveEnd(model.messageItems());
        },
        [self](QNLiveMessageListModel &, const Error &) {
            if (self && self->m_refreshFooter)
                self->m_refreshFooter->endRefreshingWithNoMoreData();
        });
    m_shouldScollToNewestMessageBecauseAppHasGoneToBackground = false;
}

void QNLiveMessagesViewController::loadTimeAxis()
{
    const QList<QNLiveMessageTimeAxisCoordinate> kept = timeAxisModel()->coordinates();
    QPointer<QNLiveMessagesViewController> self(this);
    timeAxisModel()->loadOnSuccess(
        [self, kept](QNBaseListModel &) {
            if (!self)
                return;
            const QList<QNLiveMessageTimeAxisCoordinate> coordinates = self->timeAxisModel()->coordinates();
            QNLiveMessageTimeAxisView *axis = self->timeAxisView();
            if (coordinates != kept)
                axis->setCoordinates(coordinates);
            if (Device::screenSizeClass() == 1 && QNKeyboardStateListener::sharedListener().isVisible())
                axis->hide();
            else
                axis->setVisible(!coordinates.isEmpty());

            const auto &items = self->listModel()->messageItems();
            if (coordinates.isEmpty() || items.isEmpty())
                return;
            // The day has turned over: start again from the newest page. Most ticks bring
            // the same two timestamps as the tick before; a pair already found to lie in
            // one day is not taken through the local calendar again.
            const double axisTimestamp = coordinates.last().timestamp();
            const double recordTimestamp = items.last()->timestamp();
            if (axisTimestamp == self->m_sameDayAxisTimestamp && recordTimestamp == self->m_sameDayRecordTimestamp)
                return;
            if (!qn::isInSameCalendarDay(qn::dateWithTimeIntervalSince1970(axisTimestamp),
                                         qn::dateWithTimeIntervalSince1970(recordTimestamp))) {
                self->loadModel();
                return;
            }
            self->m_sameDayAxisTimestamp = axisTimestamp;
            self->m_sameDayRecordTimestamp = recordTimestamp;
        });
}

QString QNLiveMessagesViewController::firstRecordTimeAxisId() const
{
    if (!m_listModel || m_listModel->count() == 0)
        return {};
    return timeAxisIdOf(*m_listModel->messageAt(0));
}

bool QNLiveMessagesViewController::holdsTheNewestTimeAxisPoint(const QNLiveMessageListModel::ItemList &items)
{
    const QList<QNLiveMessageTimeAxisCoordinate> &coordinates = timeAxisModel()->coordinates();
    if (coordinates.isEmpty())
        return false;
    // By id: a question not yet on the server (no id) carries the time it was asked,
    // which says nothing about what the server holds after the page.
    const QString newestPoint = coordinates.last().messageId();
    return std::any_of(items.cbegin(), items.cend(), [&newestPoint](const std::shared_ptr<QNLiveMessageItem> &item) {
        return !item->messageId().isEmpty() && timeAxisIdOf(*item) == newestPoint;
    });
}

void QNLiveMessagesViewController::pageMayReachTheLiveEnd(const QNLiveMessageListModel::ItemList &items)
{
    // An empty page is filled by the polls from the newest known id.
    if (items.isEmpty()) {
        m_showingDetachedPage = false;
        return;
    }
    const QString newest = newestEditorMessageId(items);
    // A message may have come after the last poll and be on the page already: a page
    // that holds the newest known message, or goes past it, is the live end. So is a
    // page that holds the newest point of the time axis, editors' message or not (the
    // user's question just asked may be all there is after the chosen moment); the
    // poll then goes on from the page's newest editors' message, or the newest known.
    if (m_latestId.isEmpty() || (!newest.isEmpty() && isSameOrLaterMessageId(newest, m_latestId))
        || holdsTheNewestTimeAxisPoint(items)) {
        if (!newest.isEmpty())
            m_latestId = newest;
        m_showingDetachedPage = false;
        setRefreshFooterHidden(true);
        return;
    }
    // Cut off from the live end: whatever the time axis said, the footer is the way on.
    m_showingDetachedPage = true;
    setRefreshFooterHidden(false);
}

void QNLiveMessagesViewController::jumpPageArrived(bool scrollLater)
{
    reloadTable();
    endHeaderRefreshing();
    const QList<QNLiveMessageTimeAxisCoordinate> &coordinates = timeAxisModel()->coordinates();
    const QString firstRecord = firstRecordTimeAxisId();
    // An empty page has nothing before which the header could be pointless.
    setRefreshHeaderHidden(!firstRecord.isEmpty() && !coordinates.isEmpty()
                           && coordinates.first().messageId() == firstRecord);
    endFooterRefreshing();
    pageMayReachTheLiveEnd(listModel()->messageItems());

    if (!scrollLater) {
        tableView()->setContentOffset(QPointF(tableView()->contentOffset().x(), 0));
        return;
    }
    QPointer<QNLiveMessagesViewController> self(this);
    DelayedCall::performAfterDelay(this, QStringLiteral("scrollJumpPageToTop"), QVariant(),
                                   kJumpScrollDelayMilliseconds, [self] {
                                       if (self && self->m_tableView)
                                           self->m_tableView->setContentOffset(
                                               QPointF(self->m_tableView->contentOffset().x(), 0));
                                   });
}

void QNLiveMessagesViewController::loadModelWithTimeAxisCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate)
{
    const QList<QNLiveMessageTimeAxisCoordinate> &coordinates = timeAxisModel()->coordinates();
    setRefreshHeaderHidden(!coordinates.isEmpty() && coordinate == coordinates.first());
    const int index = int(coordinates.indexOf(coordinate));
    if (index >= 0)
        setRefreshFooterHidden(index + kJumpPageSpan > coordinates.size());

    QPointer<QNLiveMessagesViewController> self(this);
    listModel()->loadModelWithTimeAxisCoordinate(
        coordinate,
        [self](QNLiveMessageListModel &) {
            if (self)
                self->jumpPageArrived(false);
        },
        [self](QNLiveMessageListModel &, const Error &) {
            if (!self)
                return;
            self->endHeaderRefreshing();
            self->endFooterRefreshing();
        });
}

void QNLiveMessagesViewController::loadModelWithImportantMessageTimeAxisCoordinate(
    const QNLiveMessageTimeAxisCoordinate &coordinate)
{
    const QList<QNLiveMessageTimeAxisCoordinate> &coordinates = timeAxisModel()->coordinates();
    setRefreshHeaderHidden(!coordinates.isEmpty() && coordinates.first().messageId() == coordinate.messageId());
    for (int i = 0; i < coordinates.size(); ++i) {
        if (coordinates.at(i).messageId() == coordinate.messageId()) {
            setRefreshFooterHidden(i + kJumpPageSpan > coordinates.size());
            break;
        }
    }

    QPointer<QNLiveMessagesViewController> self(this);
    listModel()->loadModelWithTimeAxisCoordinate(
        coordinate,
        [self](QNLiveMessageListModel &) {
            if (self)
                self->jumpPageArrived(true);
        },
        [self](QNLiveMessageListModel &, const Error &) {
            if (!self)
                return;
            self->endHeaderRefreshing();
            self->endFooterRefreshing();
        });
}

void QNLiveMessagesViewController::timeAxisView(QNLiveMessageTimeAxisView *, const QNLiveMessageTimeAxisCoordinate &coordinate)
{
    loadModelWithTimeAxisCoordinate(coordinate);
    QNStatisticsModel::sharedStatisticsModel().reportLiveMessagesTimeAxisAction();
}

// MARK: - Banner

void QNLiveMessagesViewController::animateBannerHeight(int height, std::function<void()> finished)
{
    Button *banner = messageBannarBar();
    if (m_bannerAnimation)
        m_bannerAnimation->stop();
    auto *animation = new QVariantAnimation(banner);
    animation->setDuration(kBannerAnimationMilliseconds);
    animation->setStartValue(banner->height());
    animation->setEndValue(height);
    connect(animation, &QVariantAnimation::valueChanged, banner, [banner](const QVariant &value) {
        QRect frame = banner->geometry();
        frame.setHeight(value.toInt());
        banner->setGeometry(frame);
    });
    connect(animation, &QVariantAnimation::finished, banner, [finished] {
        if (finished)
            finished();
    });
    m_bannerAnimation = animation;
    animation->start(QAbstractAnimation::DeleteWhenStopped);
}

void QNLiveMessagesViewController::showMessageBannar()
{
    Button *banner = messageBannarBar();
    banner->show();
    banner->raise();
    animateBannerHeight(kBannerHeight, {});
    // Every show owns the next 5 seconds: an earlier show's hide must not cut it short.
    DelayedCall::cancelPreviousPerformRequests(this, QStringLiteral("hideMessageBannar"), QVariant());
    QPointer<QNLiveMessagesViewController> self(this);
    DelayedCall::performAfterDelay(this, QStringLiteral("hideMessageBannar"), QVariant(), kBannerVisibleMilliseconds,
                                   [self] {
                                       if (self)
                                           self->hideMessageBannar();
                                   });
}

void QNLiveMessagesViewController::hideMessageBannar()
{
    QPointer<Button> banner = messageBannarBar();
    animateBannerHeight(0, [banner] {
        if (banner)
            banner->hide();
    });
}

void QNLiveMessagesViewController::messageBannarBarTouched()
{
    DelayedCall::cancelPreviousPerformRequests(this, QStringLiteral("hideMessageBannar"), QVariant());
    if (m_showingDetachedPage) {
        // The announced messages lie beyond the page on show: go to the newest page.
        hideMessageBannar();
        QPointer<QNLiveMessagesViewController> self(this);
        loadFirstPage([self] {
            if (!self)
                return;
            const int last = self->listModel()->count() - 1;
            if (last >= 0)
                self->tableView()->scrollToRow(IndexPath(0, last), TableView::ScrollPosition::Top, true);
        });
        return;
    }
    const int last = listModel()->count() - 1;
    if (last >= 0)
        tableView()->scrollToRow(IndexPath(0, last), TableView::ScrollPosition::Top, true);
    hideMessageBannar();
}

// MARK: - Notifications

void QNLiveMessagesViewController::enableImportantNotificationObserving(bool enable)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString name = QString::fromLatin1(kReceiveImportantMessageNotification);
    if (!enable) {
        center.removeObserver(this, name);
        return;
    }
    center.removeObserver(this, name);
    center.addObserver(name, this, [this](const Notification &notification) {
        didReceiveImportantMessageNotification(notification);
    });
}

void QNLiveMessagesViewController::didReceiveImportantMessageNotification(const Notification &notification)
{
    // Push payloads carry the id as text; a number is taken by its decimal text.
    const QString nid = QNValidator::validString(QJsonValue::fromVariant(notification.userInfo.value(QStringLiteral("nid"))));
    if (QNValidator::isEmptyString(nid))
        return;
    QNLiveMessageTimeAxisCoordinate coordinate;
    coordinate.setMessageId(QStringLiteral("n") + nid);
    loadModelWithImportantMessageTimeAxisCoordinate(coordinate);
}

void QNLiveMessagesViewController::enableObservingApplicationWillEnterForegroundNotification(bool enable)
{
    Application &application = Application::sharedApplication();
    disconnect(&application, &Application::applicationStateChanged, this, nullptr);
    if (!enable)
        return;
    m_lastApplicationState = application.applicationState();
    connect(&application, &Application::applicationStateChanged, this, [this](Application::State state) {
        // Leaving the background is the application's way into the foreground.
        if (m_lastApplicationState == Application::StateBackground && state != Application::StateBackground)
            didReceiveApplicationWillEnterForegroundNotification();
        m_lastApplicationState = state;
    });
}

void QNLiveMessagesViewController::didReceiveApplicationWillEnterForegroundNotification()
{
    m_shouldScollToNewestMessageBecauseAppHasGoneToBackground = true;
}

void QNLiveMessagesViewController::senderFilterChanged(unsigned kind, bool on)
{
    listModel()->updateAuthorFilter(kind, on);
    timeAxisModel()->updateAuthorFilter(kind, on);
    if (!on) {
        QNPushModel &push = QNPushModel::sharedModel();
        const unsigned pushed = push.authorFilter();
        if (pushed == kind || pushed == QNAuthorFilterBoth) {
            push.updateAuthorFilter(kind, false);
            if (kind == QNAuthorFilterKindBreakingNews)
                QNStatisticsModel::sharedStatisticsModel().reportEmergencyPushOffAction();
            else
                QNStatisticsModel::sharedStatisticsModel().reportChangeBoyPushOffAction();
        }
    }
    loadModel();
    loadTimeAxis();
}

// MARK: - Question composer

void QNLiveMessagesViewController::questionButtonTouched()
{
    if (QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn) {
        QNLoginViewController::pushOnStackOf(this);
        return;
    }
    bottomViewOverlay()->hide();
    richTextEditor()->becomeFirstResponder();
}

bool QNLiveMessagesViewController::shouldChangeTextInRange(RichTextEditorView *, TextRange,
                                                           const AttributedString &replacementText)
{
    if (replacementText.text() == QLatin1String("\n")) {
        postMessage();
        return false;
    }
    return true;
}

void QNLiveMessagesViewController::postMessage()
{
    RichTextEditorView *editor = richTextEditor();
    if (editor->plainText().trimmed().size() < 2)
        return;

    const QString html = editor->HTMLString();
    const QString words = editor->plainText().simplified();
    auto question = QNLiveMessageItem::localQuestionWithContent(html);
    QNLiveMessageListModel *model = listModel();
    const QStringList earlierQuestionIds = questionIdsOf(model->messageItems());
    // Words kept from a question whose answer was lost go out with this one.
    m_keptQuestions.clear();
    model->appendMessageItem(question);
    reloadTable();
    const bool askedOnAnEarlierPage = m_showingDetachedPage;

    QPointer<QNLiveMessagesViewController> self(this);
    model->postMessage(
        question,
        [self, question, askedOnAnEarlierPage](QNLiveMessageListModel &model) {
            if (!self)
                return;
            // A load may have replaced the list meanwhile; the bubble is found where it is now.
            const int row = int(model.messageItems().indexOf(question));
            if (row < 0)
                return;
            if (askedOnAnEarlierPage) {
                self->showQuestionAtTheLiveEnd();
                return;
            }
            self->tableView()->scrollToRow(IndexPath(0, row), TableView::ScrollPosition::Top, true);
        },
        [self, question, html, words, earlierQuestionIds](QNLiveMessageListModel &model, const Error &error) {
            if (!self)
                return;
            // Sent, and the answer lost: the question may stand in the feed, and asked
            // again it would stand there twice.
            const bool outcomeUnknown = isOutcomeUnknown(error);
            const QString message = error.userInfo.value(QStringLiteral("msg")).toString();
            if (outcomeUnknown) {
                QNStatusHUD::shared().showNote(kQuestionOutcomeUnknownText);
            } else {
                QNStatusHUD::shared().showErrorWithStatus(message.isEmpty() ? kQuestionFailedText : message);
                QNStatusHUD::shared().dismissWithDelay(2.0);
            }
            // Its bubble goes (the server's own copy shows once the feed has caught up,
            // if it stands), its text comes back (to be asked again if it does not).
            QNLiveMessageListModel::ItemList items = model.messageItems();
            if (items.removeOne(question)) {
                model.setMessageItems(items);
                self->reloadTable();
            }
            RichTextEditorView *editor = self->richTextEditor();
            const QString typedSince = editor->isEmpty() ? QString() : editor->HTMLString();
            editor->setHTMLString(html);
            const QString keptText = editor->plainText();
            if (!typedSince.isEmpty())
                editor->setHTMLString(html + typedSince);
            if (!editor->isFirstResponder())
                self->bottomViewOverlay()->setVisible(editor->attributedText().length() < 2);
            if (outcomeUnknown) {
                self->m_keptQuestions.append({keptText, words, earlierQuestionIds});
                // The feed may have caught up already.
                self->dropKeptWordsOfQuestionsInTheFeed();
                self->showQuestionAtTheLiveEnd();
            }
        });

    editor->setAttributedText(AttributedString());
    editor->resignFirstResponder();
}

void QNLiveMessagesViewController::showQuestionAtTheLiveEnd()
{
    // The question stands among the day's newest messages, not under a page of earlier
    // ones: the feed goes to the newest page, where the server's own copy of it is.
    QPointer<QNLiveMessagesViewController> self(this);
    loadFirstPage([self] {
        if (!self)
            return;
        const QNLiveMessageListModel::ItemList &items = self->listModel()->messageItems();
        int row = int(items.size()) - 1;
        for (int i = row; i >= 0; --i) {
            if (items.at(i)->isMine()) {
                row = i;
                break;
            }
        }
        if (row >= 0)
            self->tableView()->scrollToRow(IndexPath(0, row), TableView::ScrollPosition::Top, true);
    });
}

void QNLiveMessagesViewController::dropKeptWordsOfQuestionsInTheFeed()
{
    if (m_keptQuestions.isEmpty() || !m_listModel)
        return;
    const QNLiveMessageListModel::ItemList &items = m_listModel->messageItems();
    RichTextEditorView *editor = richTextEditor();
    bool dropped = false;
    for (auto kept = m_keptQuestions.begin(); kept != m_keptQuestions.end();) {
        const auto isTheQuestion = [&kept](const std::shared_ptr<QNLiveMessageItem> &item) {
            if (!item->isMine() || item->messageId().isEmpty())
                return false;
            const QStringList &earlier = kept->earlierQuestionIds;
            return std::all_of(earlier.cbegin(), earlier.cend(),
                               [&item](const QString &id) { return isLaterQuestionId(item->messageId(), id); })
                   && wordsOfMessage(item->content()) == kept->words;
        };
        if (std::none_of(items.cbegin(), items.cend(), isTheQuestion)) {
            ++kept;
            continue;
        }
        // The words go, with the break that joined them to what was typed after them;
        // words the user has changed meanwhile are theirs, and stay.
        const QString text = editor->plainText();
        const qsizetype at = text.indexOf(kept->editorText);
        if (at >= 0) {
            qsizetype end = at + kept->editorText.size();
            if (end < text.size() && text.at(end) == QLatin1Char('\n'))
                ++end;
            QTextCursor cursor(editor->document());
            cursor.setPosition(int(at));
            cursor.setPosition(int(end), QTextCursor::KeepAnchor);
            cursor.removeSelectedText();
            if (editor->plainText().trimmed().isEmpty())
                editor->setAttributedText(AttributedString());
            dropped = true;
        }
        kept = m_keptQuestions.erase(kept);
    }
    if (dropped && !editor->isFirstResponder())
        bottomViewOverlay()->setVisible(editor->attributedText().length() < 2);
}

void QNLiveMessagesViewController::enableKeyboardObserving(bool enable)
{
    NotificationCenter &center = NotificationCenter::defaultCenter();
    const QString willShow = QString::fromLatin1(kKeyboardWillShowNotification);
    const QString willHide = QString::fromLatin1(kKeyboardWillHideNotification);
    center.removeObserver(this, willShow);
    center.removeObserver(this, willHide);
    if (!enable)
        return;
    center.addObserver(willShow, this, [this](const Notification &n) { handleKeyboardWillShow(n); });
    center.addObserver(willHide, this, [this](const Notification &n) { handleKeyboardWillHide(n); });
}

void QNLiveMessagesViewController::handleKeyboardWillShow(const Notification &notification)
{
    // The keyboard of another screen's field (the sign-in screen's, taking the focus
    // while the screens slide) is none of the bar's business: nothing would bring the
    // bar down again once this screen has stopped listening.
    if (!richTextEditor()->hasFocus())
        return;
    adjustViewForKeyboardNotification(notification, true);
}

void QNLiveMessagesViewController::handleKeyboardWillHide(const Notification &notification)
{
    adjustViewForKeyboardNotification(notification, false);
    bottomViewOverlay()->setVisible(richTextEditor()->attributedText().length() < 2);
}

void QNLiveMessagesViewController::putQuestionBarAtRest()
{
    if (m_keyboardAnimation)
        m_keyboardAnimation->stop();
    m_keyboardShown = false;
    layoutViews();
    if (Device::screenSizeClass() == 1 && m_timeAxisView)
        m_timeAxisView->setVisible(!timeAxisModel()->coordinates().isEmpty());
    bottomViewOverlay()->setVisible(richTextEditor()->attributedText().length() < 2);
}

void QNLiveMessagesViewController::adjustViewForKeyboardNotification(const Notification &notification, bool show)
{
    if (!isViewLoaded())
        return;
    QWidget *root = view();
    const QVariant endValue = notification.userInfo.value(QString::fromLatin1(kKeyboardFrameEndUserInfoKey));
    int keyboardTop = root->height();
    // A frame without height (the desktop's keyboard) still says where the keyboard's
    // top edge lies.
    if (endValue.canConvert<QRect>() && !endValue.toRect().isNull())
        keyboardTop = root->mapFrom(root->window(), endValue.toRect().topLeft()).y();

    QWidget *bar = bottomView();
    RichTextEditorView *editor = richTextEditor();
    const QRect barFrame = bar->geometry();
    double height = H(40);
    if (show) {
        QNAttributedTextContentView measure(QRect(QPoint(0, 0), editor->size()));
        measure.setEdgeInsets(editor->textContentViewEdgeInsets());
        // An empty editor measures as its insets alone: the bar comes up low and takes
        // its height for the text only when the keyboard comes up again.
        measure.setAttributedString(editor->attributedText());
        height = measure.sizeThatFits(editor->width()).height() + kQuestionBarTextPadding;
        height = qBound(kQuestionBarMinimumHeight, height, kQuestionBarMaximumHeight);
    }
    // A keyboard that reaches no higher than the bar's resting place (the desktop's,
    // which has no height) leaves the bar standing where it rests, grown upward for
    // text taller than the bar at rest: no band opens under it.
    const QRect resting = bottomViewRestingFrame();
    const int bottom = qMin(keyboardTop, resting.y() + resting.height());
    const int top = qMin(bottom - qRound(height), resting.y());
    const QRect tableFrame = tableView()->geometry();
    m_keyboardShown = show;

    const double seconds = notification.userInfo.value(QString::fromLatin1(kKeyboardAnimationDurationUserInfoKey)).toDouble();
    if (m_keyboardAnimation)
        m_keyboardAnimation->stop();
    auto *group = new QParallelAnimationGroup(this);
    const auto animate = [group, seconds](QWidget *widget, const QRect &to) {
        auto *animation = new QPropertyAnimation(widget, "geometry", group);
        animation->setDuration(qMax(0, int(seconds * 1000.0)));
        animation->setStartValue(widget->geometry());
        animation->setEndValue(to);
        animation->setEasingCurve(QEasingCurve::OutCubic);
        group->addAnimation(animation);
    };
    animate(bar, QRect(barFrame.x(), top, barFrame.width(), bottom - top));
    animate(tableView(), QRect(tableFrame.x(), tableFrame.y(), tableFrame.width(), qMax(0, top - tableFrame.y())));
    QNLiveMessageTimeAxisView *axis = timeAxisView();
    if (Device::screenSizeClass() == 1) {
        axis->setVisible(!show);
    } else {
        const QRect axisFrame = axis->geometry();
        animate(axis, QRect(axisFrame.x(), top - axisFrame.height(), axisFrame.width(), axisFrame.height()));
    }
    m_keyboardAnimation = group;
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// MARK: - Taps inside messages

QString QNLiveMessagesViewController::stockCodeInLink(const QString &link)
{
    QString host = QNConfiguration::sharedConfiguration().key(QStringLiteral("financeWebHost"));
    if (host.isEmpty())
        host = kDefaultFinanceWebHost;
    const QRegularExpression pattern(QStringLiteral("^http://") + QRegularExpression::escape(host)
                                     + QStringLiteral("/app/hq/stock/(s[zh][0-9]{6})"));
    const QRegularExpressionMatch match = pattern.match(link);
    return match.hasMatch() ? match.captured(1) : QString();
}

QString QNLiveMessagesViewController::stockDetailTitle(const QString &name, const QString &stockCode)
{
    return QNStockDetailViewController::titleForStock(name, stockCode);
}

void QNLiveMessagesViewController::textContentView(QNAttributedTextContentView *, const QString &link,
                                                   const QVariantMap &attributes)
{
    const QUrl url(QUrl::fromPercentEncoding(link.toUtf8()));
    if (!url.isValid() || url.isRelative())
        return;
    const QString code = stockCodeInLink(url.toString());
    if (code.isEmpty())
        return;
    auto *detail = new QNStockDetailViewController(code);
    detail->setTitle(stockDetailTitle(attributes.value(QStringLiteral("data-name")).toString(), code));
    pushOnNavigationStack(detail);
}

void QNLiveMessagesViewController::textContentView(QNAttributedTextContentView *textContentView, ImageView *imageView)
{
    if (!textContentView || !imageView)
        return;
    const QList<TextAttachment> attachments = textContentView->imageAttachments();
    const QList<ImageView *> imageViews = textContentView->imageViews();
    int start = -1;
    for (int i = 0; i < attachments.size() && i < imageViews.size(); ++i) {
        if (imageViews.at(i) == imageView && imageView->imageURL() == attachments.at(i).source) {
            start = i;
            break;
        }
    }
    if (start < 0)
        return;

    QList<MessageImagesSource::Entry> entries;
    for (int i = 0; i < attachments.size(); ++i) {
        const TextAttachment &attachment = attachments.at(i);
        entries.append({attachment.source,
                        attachment.image.isNull() ? QPixmap() : QPixmap::fromImage(attachment.image),
                        QPointer<QWidget>(imageViews.value(i))});
    }
    auto *browser = new ImageBrowser;
    browser->setSourceImagesContainerView(textContentView);
    browser->setImageCount(int(attachments.size()));
    browser->setCurrentImageIndex(start);
    browser->setDelegate(new MessageImagesSource(entries, browser));
    browser->show();
}

// MARK: - Sharing

QString QNLiveMessagesViewController::storeLinkString()
{
    return QNConfiguration::sharedConfiguration().storePageAddress();
}

QString QNLiveMessagesViewController::shareText()
{
    return kShareSlogan + QLatin1Char(' ') + storeLinkString();
}

QStringList QNLiveMessagesViewController::imageNamesShownFirst()
{
    return {QStringLiteral("round_checkbox"),        QStringLiteral("round_checkbox_checked"),
            QStringLiteral("live_share_small"),      QStringLiteral("live_time_bubble"),
            QStringLiteral("live_time_axis_cursor"), QStringLiteral("live_question_board"),
            QStringLiteral("live_clock"),            QStringLiteral("live_message_bubble_incoming"),
            QStringLiteral("live_image_placeholder"), QStringLiteral("emergency_boy"),
            QStringLiteral("changes_boy")};
}

void QNLiveMessagesViewController::shareButtonTouched()
{
    auto *sheet = new QNShareAnimationView(shareTypeTitles(), shareTypeImages());
    QPointer<QNLiveMessagesViewController> self(this);
    QPointer<QNShareAnimationView> weakSheet(sheet);
    sheet->setDidSelectShareType([self, weakSheet](const QString &shareType, int) {
        if (self)
            self->shareAnimationViewDidSelectShareType(weakSheet, shareType);
    });
    sheet->show(isViewLoaded() ? view()->window() : nullptr);
}

void QNLiveMessagesViewController::shareAnimationViewDidSelectShareType(QNShareAnimationView *, const QString &shareType)
{
    if (shareType == QLatin1String(QNCopyLink)) {
        Pasteboard::setString(storeLinkString());
        QNStatisticsModel::sharedStatisticsModel().reportCopyLinkAction();
        QNStatusHUD::shared().showSuccessWithStatus(kCopiedText);
        QNStatusHUD::shared().dismissWithDelay(1.0);
        return;
    }
    if (shareType.isEmpty())
        return;
    // The service keeps every platform's content for the whole run: all of it is set
    // here, so nothing an article page shared before comes along.
    const QString storeLink = storeLinkString();
    QString cardLink = storeLink;
    cardLink.remove(QStringLiteral("http://"));
    setShareContent(shareText(), cardLink, storeLink);
    const QImage image = Images::named(QStringLiteral("share_icon")).toImage();
    SocialService::sharedService().share(shareType, shareText(), image, [shareType](int resultCode) {
        if (resultCode != SocialService::ResultSuccess)
            return;
        const int index = sharingActionIndex(shareType);
        if (index >= 0)
            QNStatisticsModel::sharedStatisticsModel().reportSharingAction(index);
    });
}
