/*
 * Runs the "我的订阅" screen: a search band at the top, the subscribed names as tags that an edit mode
 * lets the user delete, and hot-word tags below them. The constructor starts three reads: the
 * subscriptions, the stock list the search looks in, and the hot words. A subscription read
 * carries reasons (opening, after a subscribe, after a delete); reasons that gather before an
 * answer are handled together when it comes. Focusing the search field lays a dark mask over the
 * window below the band. Typing searches an index built from the stock list and shows the matches
 * in a table placed on the mask, where "+" subscribes a stock and selecting a row opens its detail
 * screen.
 */
#include "personal/QNSubscribeViewController.h"

#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "core/services/QNStatusHUD.h"
#include "market/QNOptionalAddStockTableViewCell.h"
#include "market/QNStockDetailViewController.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/QNStockSearchIndex.h"
#include "personal/QNDynamicButton.h"
#include "personal/QNDynamicTabView.h"
#include "personal/model/QNSubscribeListModel.h"
#include "platform/foundation/Device.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "platform/ui/ViewBackground.h"
#include "ui/GestureRecognizerHelpers.h"

#include <QEvent>
#include <QHash>
#include <QLineEdit>
#include <utility>

namespace {

QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }

const char kSubscriptionColor[] = "343434";
const char kHotwordColor[] = "889ab5";
const char kEditColor[] = "81838d";
constexpr int kBandHeight = 45;

// For example, 3 gives "已订阅 3".
QString countText(qsizetype count) { return QStringLiteral("已订阅 %1").arg(count); }

} // namespace

QNSubscribeViewController::QNSubscribeViewController(QObject *parent)
    : QNBaseViewController(parent)
{
    QPointer<QNSubscribeViewController> self(this);
    // Reads start before the view exists; their handlers load the view through the part getters.
    readSubscriptions(OpeningRead);
    // The search reads the list when the user types; nothing waits for it here.
    optionalAddStocksListModel()->loadOptionalAddStocksOnSuccess([](QNOptionalAddStocksListModel &) {},
                                                                 [](QNOptionalAddStocksListModel &, const Error &) {});
    // The hot words arrive with this read; a failure is ignored.
    subsModel()->achieveSubscribeListOnSuccess(
        [self](QNSubscribeListModel *) {
            if (self)
                self->hotwordsLoaded();
        },
        [](const Error &) {});
}

// The mask is removed first, which detaches the result table. Once detached, the table has no
// parent, so it is deleted here explicitly.
QNSubscribeViewController::~QNSubscribeViewController()
{
    disconnect(m_textConnection);
    removeMaskView();
    delete m_contentTableView.data();
}

// MARK: - Life cycle

void QNSubscribeViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    setupNavBar();
    setupUI();
    setupSearchListInformation();
    QPointer<QNSubscribeViewController> self(this);
    // A tag's delete badge hands its id to deleteSubscription.
    subscriptionView()->setDeleteSubscribeStockBlock([self](const QString &subscriptionId) {
        if (self)
            self->deleteSubscription(subscriptionId);
    });
}

void QNSubscribeViewController::viewWillDisappear(bool animated)
{
    QNBaseViewController::viewWillDisappear(animated);
    removeMaskView();
}

void QNSubscribeViewController::viewDidAppear(bool animated)
{
    QNBaseViewController::viewDidAppear(animated);
    // A search still being edited when the screen was covered runs again.
    if (!m_dataMArray.isEmpty() && m_textConnection)
        textFieldDidChange();
}

void QNSubscribeViewController::setupNavBar()
{
    setTitle(QStringLiteral("我的订阅"));
    setViewBackgroundColor(view(), hex("ececec"));
}

// MARK: - Parts
//
// Each view getter asks for the screen's view first: loading it runs setupUI(),
// which makes every part, so the getter that caused the load must not make its
// part a second time.

Label *QNSubscribeViewController::subLabel()
{
    QWidget *root = view();
    if (!m_subLabel) {
        auto *label = new Label(QStringLiteral("订阅"), root);
        label->setFont(Fonts::systemFontOfSize(14));
        label->setTextColor(hex("343434"));
        label->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
        label->setNumberOfLines(1);
        label->show();
        m_subLabel = label;
    }
    return m_subLabel;
}

Label *QNSubscribeViewController::hotLabel()
{
    QWidget *root = view();
    if (!m_hotLabel) {
        auto *label = new Label(QStringLiteral("热词推荐"), root);
        label->setFont(Fonts::systemFontOfSize(14));
        label->setTextColor(hex(kHotwordColor));
        label->setTextAlignment(Qt::AlignCenter);
        label->setNumberOfLines(1);
        label->show();
        m_hotLabel = label;
    }
    return m_hotLabel;
}

Button *QNSubscribeViewController::editButton()
{
    QWidget *root = view();
    // Starts hidden; a read that finds subscriptions, or a successful subscribe, shows it.
    if (!m_editButton) {
        auto *button = new Button(root);
        button->setObjectName(QStringLiteral("editButton"));
        button->setTitleFont(Fonts::systemFontOfSize(14));
        button->setTitle(QStringLiteral("编辑"));
        button->setTitleColor(hex(kEditColor));
        button->setContentAlignment(Qt::AlignCenter);
        button->hide();
        connect(button, &Button::touchUpInside, this, &QNSubscribeViewController::editButtonClick);
        m_editButton = button;
    }
    return m_editButton;
}

QWidget *QNSubscribeViewController::sublineView()
{
    QWidget *root = view();
    if (!m_sublineView)
        m_sublineView = makeFilledView(root, hex("868686"));
    return m_sublineView;
}

QWidget *QNSubscribeViewController::hotlineView()
{
    QWidget *root = view();
    if (!m_hotlineView)
        m_hotlineView = makeFilledView(root, hex(kHotwordColor));
    return m_hotlineView;
}

QWidget *QNSubscribeViewController::backView()
{
    QWidget *root = view();
    if (!m_backView)
        m_backView = makeFilledView(root, hex("e6e6e6"));
    return m_backView;
}

QLineEdit *QNSubscribeViewController::searchBar()
{
    QWidget *band = backView();
    if (!m_searchBar) {
        // A child of the band, not of the root view, so it moves with the band.
        auto *field = new QLineEdit(band);
        field->setObjectName(QStringLiteral("searchBar"));
        field->setFont(Fonts::systemFontOfSize(12));
        field->setClearButtonEnabled(true);
        // Editing starts the search under a dark mask: only a click starts it, not the
        // focus a screen's first field takes as the screen comes up.
        field->setFocusPolicy(Qt::ClickFocus);
        field->setPlaceholderText(QStringLiteral("输入股票代码／全拼／关键词添加订阅"));
        field->setStyleSheet(QStringLiteral("QLineEdit { background: white; color: #7a7a7a; border: 1px solid #c7c7cc;"
                                            " border-radius: 5px; padding-left: 25px; }"));
        // The magnifier in front of the text only shows; it takes no taps.
        auto *icon = new Button(field);
        icon->setObjectName(QStringLiteral("searchIcon"));
        icon->setImage(Images::named(QStringLiteral("personal_center_search")));
        icon->setImageEdgeInsets(QMargins(0, 0, -8, 0));
        icon->setEnabled(false);
        icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        icon->setGeometry(0, 0, 25, 15);
        icon->show();
        // The filter turns focus in and out into the begin and end of editing.
        field->installEventFilter(this);
        field->show();
        m_searchBar = field;
    }
    return m_searchBar;
}

QNDynamicTabView *QNSubscribeViewController::subscriptionView()
{
    QWidget *root = view();
    if (!m_subscriptionView) {
        m_subscriptionView = new QNDynamicTabView(root);
        m_subscriptionView->setObjectName(QStringLiteral("subscriptionView"));
        m_subscriptionView->show();
    }
    return m_subscriptionView;
}

QNDynamicTabView *QNSubscribeViewController::hotwordView()
{
    QWidget *root = view();
    if (!m_hotwordView) {
        m_hotwordView = new QNDynamicTabView(root);
        m_hotwordView->setObjectName(QStringLiteral("hotwordView"));
        m_hotwordView->show();
    }
    return m_hotwordView;
}

QNSubscribeListModel *QNSubscribeViewController::subsModel()
{
    if (!m_subsModel)
        m_subsModel = new QNSubscribeListModel(this);
    return m_subsModel;
}

QNOptionalAddStocksListModel *QNSubscribeViewController::optionalAddStocksListModel()
{
    if (!m_optionalAddStocksListModel) {
        m_optionalAddStocksListModel = new QNOptionalAddStocksListModel(this);
        // The list is prepared for searching once, when it arrives.
        connect(m_optionalAddStocksListModel, &QNOptionalAddStocksListModel::optionalAddListItemChanged, this,
                [this] { m_searchIndex.setEntries(m_optionalAddStocksListModel->optionalAddListItem()); });
    }
    return m_optionalAddStocksListModel;
}

// MARK: - Layout

void QNSubscribeViewController::setupUI()
{
    backView();
    searchBar();
    subLabel();
    editButton();
    sublineView();
    subscriptionView();
    hotLabel();
    hotlineView();
    hotwordView();
    // Resizes of the root view reach eventFilter, which lays every part out again.
    view()->installEventFilter(this);
    layoutViews();
}

void QNSubscribeViewController::layoutViews()
{
    QWidget *root = view();
    const int width = root->width();
    backView()->setGeometry(0, 0, width, kBandHeight);
    // For a width of 375, the field sits at x 11, y 10, 353 wide and 25 high.
    searchBar()->setGeometry(11, 10, qMax(0, width - 22), kBandHeight - 20);
    if (QWidget *icon = searchBar()->findChild<QWidget *>(QStringLiteral("searchIcon")))
        icon->move(0, (searchBar()->height() - icon->height()) / 2);

    const QSize subSize = subLabel()->sizeThatFits();
    subLabel()->setGeometry(15, kBandHeight + 20, subSize.width(), subSize.height());
    // Right-aligned: for a width of 375 it starts at x 320.
    editButton()->setGeometry(width - 15 - 40, subLabel()->y(), 40, subSize.height());
    // A hairline thinner than a pixel would vanish.
    sublineView()->setGeometry(0, subLabel()->geometry().bottom() + 1 + 13, width, 1);
    // Scales 150 by the share of the screen the view takes; for example, 150 / 667 × 603 ≈ 135.6,
    // which rounds to 136.
    const int tagHeight = qRound(150.0 / Device::screenHeight() * root->height());
    subscriptionView()->setGeometry(0, sublineView()->geometry().bottom() + 1 + 1, width, tagHeight);

    const QSize hotSize = hotLabel()->sizeThatFits();
    // Placed at a fixed y of 250, whatever the subscription tags' height.
    hotLabel()->setGeometry(subLabel()->x(), 250, hotSize.width(), 15);
    hotlineView()->setGeometry(0, hotLabel()->geometry().bottom() + 1 + 10, width, 1);
    hotwordView()->setGeometry(0, hotlineView()->geometry().bottom() + 1 + 1, width, tagHeight);
    layoutResultTable();
}

bool QNSubscribeViewController::eventFilter(QObject *watched, QEvent *event)
{
    // Four sources are handled: the field's focus, the root view's resize, the mask's resize (the
    // results are refitted) and the window's resize (the mask is placed again). Every event then
    // goes on to the base class's filter.
    if (watched == m_searchBar) {
        if (event->type() == QEvent::FocusIn)
            textFieldDidBeginEditing();
        else if (event->type() == QEvent::FocusOut)
            textFieldDidEndEditing();
    } else if (isViewLoaded() && watched == view() && event->type() == QEvent::Resize) {
        layoutViews();
    } else if (watched == m_maskView && event->type() == QEvent::Resize) {
        layoutResultTable();
    } else if (m_maskView && watched == m_maskView->parentWidget() && event->type() == QEvent::Resize) {
        placeMaskView();
    }
    return QNBaseViewController::eventFilter(watched, event);
}

// MARK: - Subscriptions and hot words

void QNSubscribeViewController::readSubscriptions(int reason)
{
    // The model answers only the latest read; it serves every reason gathered since
    // the last answer.
    m_readReasons |= reason;
    // For example, an opening read still running when a subscribe succeeds: the reasons become
    // OpeningRead | SubscribeRead, and one answer handles both. std::exchange clears them before
    // handling, so a read started from a handler gathers its own reasons.
    QPointer<QNSubscribeViewController> self(this);
    subsModel()->loadSubscribeListOnSuccess(
        [self](QNSubscribeListModel *) {
            if (self)
                self->subscriptionsRead(std::exchange(self->m_readReasons, 0));
        },
        [self](const Error &) {
            if (self)
                self->subscriptionsReadFailed(std::exchange(self->m_readReasons, 0));
        });
}

void QNSubscribeViewController::subscriptionsRead(int reasons)
{
    const QNSubscribeItemList items = subsModel()->subscribeItem();
    // A delete-only read leaves the tags alone, because the deleted tag already went on its tap.
    // When the list comes back empty, the label keeps its text.
    if (reasons & (OpeningRead | SubscribeRead)) {
        rebuildSubscriptionTags(items);
        if (reasons & SubscribeRead)
            editButton()->show();
        if (!items.isEmpty()) {
            setSubscriptionCount(items.size());
            editButton()->show();
        }
    }
    // After a delete the count shows also when nothing is left.
    if (reasons & DeleteRead)
        setSubscriptionCount(items.size());
    if (reasons & SubscribeRead) {
        // The rows whose "+" caused this read get the new list. A row scrolled away or destroyed
        // is null and is skipped.
        for (const QPointer<QNOptionalAddStockTableViewCell> &row : std::as_const(m_subscribedRows)) {
            if (row)
                row->setSubscribeList(subscribeList());
        }
        QNStatusHUD::shared().showSuccessWithStatus(QStringLiteral("订阅成功"));
        QNStatusHUD::shared().dismissWithDelay(1.0);
    }
    subscribesRead();
    // The results are reloaded so their rows match the list just read.
    if ((reasons & (DeleteRead | SubscribeRead)) && m_contentTableView)
        m_contentTableView->reloadData();
}

void QNSubscribeViewController::subscriptionsReadFailed(int reasons)
{
    // An opening or delete read that failed shows "暂无订阅" and hides the edit button.
    if (reasons & (OpeningRead | DeleteRead))
        subscriptionsUnavailable();
    if (reasons & DeleteRead) {
        editButton()->setTitle(QStringLiteral("编辑"));
        editButton()->setTitleColor(hex(kEditColor));
    }
    // The server holds the new subscription; only the list on screen is old.
    if (reasons & SubscribeRead) {
        QNStatusHUD::shared().showSuccessWithStatus(QStringLiteral("订阅成功"));
        QNStatusHUD::shared().dismissWithDelay(1.0);
    }
    subscribesRead();
}

void QNSubscribeViewController::subscribesRead()
{
    // Only the names whose subscribe was accepted are cleared. For example, after taps on A and B
    // with only A answered, m_subscribed is {A}, and once the read ends m_subscribing is {B}, so B
    // stays blocked.
    m_subscribing.subtract(m_subscribed);
    m_subscribed.clear();
    m_subscribedRows.clear();
}

void QNSubscribeViewController::subscriptionsUnavailable()
{
    subLabel()->setText(QStringLiteral("暂无订阅"));
    if (isViewLoaded())
        layoutViews();
    editButton()->hide();
}

void QNSubscribeViewController::hotwordsLoaded()
{
    // Each call appends tags; it is reached from the constructor's read.
    for (const QNHotwordItem &item : subsModel()->hotwordItem())
        hotwordView()->addButtonWithSubItem(nullptr, QString(), &item, QString::fromLatin1(kHotwordColor));
}

void QNSubscribeViewController::setSubscriptionCount(qsizetype count)
{
    subLabel()->setText(countText(count));
    layoutViews();
}

void QNSubscribeViewController::rebuildSubscriptionTags(const QNSubscribeItemList &items)
{
    // The old buttons are deleted and the array emptied before the new tags go in, so nothing is
    // shown twice.
    for (QNDynamicButton *tag : subscriptionView()->buttonArray())
        delete tag;
    subscriptionView()->setButtonArray({});
    for (const QNSubscribeItem &item : items)
        subscriptionView()->addButtonWithSubItem(&item, QString::fromLatin1(kSubscriptionColor), nullptr, QString());
}

void QNSubscribeViewController::editButtonClick()
{
    // m_state is the edit mode; setEdit switches the tags' delete badges.
    if (!m_state) {
        subscriptionView()->setEdit(true);
        editButton()->setTitle(QStringLiteral("完成"));
        editButton()->setTitleColor(Qt::red);
        m_state = true;
    } else {
        subscriptionView()->setEdit(false);
        editButton()->setTitle(QStringLiteral("编辑"));
        editButton()->setTitleColor(hex(kEditColor));
        m_state = false;
    }
}

void QNSubscribeViewController::deleteSubscription(const QString &subscriptionId)
{
    QPointer<QNSubscribeViewController> self(this);
    // On success the list is read again with DeleteRead; on failure the tag is put back.
    subsModel()->deleteSubscribeList(
        subscriptionId,
        [self] {
            if (self)
                self->readSubscriptions(DeleteRead);
        },
        [self, subscriptionId](const Error &error) {
            if (!self)
                return;
            // The tag went when its badge was tapped; the server still holds it, or
            // (sent, and the answer lost) may.
            self->restoreSubscriptionTag(subscriptionId);
            // Sent with the answer lost: a note instead of an error, since the delete may have
            // happened.
            if (isOutcomeUnknown(error)) {
                QNStatusHUD::shared().showNote(QStringLiteral("删除结果未知，请稍后查看"));
                return;
            }
            QNStatusHUD::shared().showErrorWithStatus(QStringLiteral("删除失败"));
            QNStatusHUD::shared().dismissWithDelay(1.0);
        });
}

void QNSubscribeViewController::restoreSubscriptionTag(const QString &subscriptionId)
{
    // The tags shown plus the one that comes back, in the order of the last read
    // (which the tags were built from). Counted, since a server may hand out one id
    // twice.
    QHash<QString, int> wanted;
    for (QNDynamicButton *tag : subscriptionView()->buttonArray())
        ++wanted[tag->tagText()];
    ++wanted[subscriptionId];
    QNSubscribeItemList items;
    // For example, with a last read of A, B, C, tags A and C shown, and a failed delete of B:
    // wanted is {A:1, B:1, C:1}, so items become A, B, C. Three items against two tags means a
    // rebuild. If B was not in the last read, items are A and C, the sizes match, and the tags
    // stay.
    for (const QNSubscribeItem &item : subsModel()->subscribeItem()) {
        auto it = wanted.find(item.subsid());
        if (it != wanted.end() && it.value() > 0) {
            items << item;
            --it.value();
        }
    }
    if (items.size() == subscriptionView()->buttonArray().size())
        return;
    rebuildSubscriptionTags(items);
    // Still editing: the badges stay, so the user may try again.
    subscriptionView()->setEdit(m_state);
}

void QNSubscribeViewController::subscribe(const QNOptionalAddStocksItem &item, QNOptionalAddStockTableViewCell *cell)
{
    const QString name = item.name();
    // A second tap on "+" before the first one's answer (and the list read after it)
    // would subscribe the name twice, and the server would refuse the second.
    if (m_subscribing.contains(name))
        return;
    m_subscribing.insert(name);
    QPointer<QNSubscribeViewController> self(this);
    QPointer<QNOptionalAddStockTableViewCell> row(cell);
    subsModel()->addSubscribeList(
        name,
        [self, row, name](QNSubscribeListModel *) {
            if (!self)
                return;
            self->m_subscribed.insert(name);
            self->m_subscribedRows << row;
            self->readSubscriptions(SubscribeRead);
        },
        [self, name](const Error &error) {
            if (!self)
                return;
            self->m_subscribing.remove(name);
            // Sent and the answer lost: the server may hold the subscription.
            if (isOutcomeUnknown(error)) {
                QNStatusHUD::shared().showNote(QStringLiteral("订阅结果未知，请稍后查看"));
                return;
            }
            // Other failures: the words depend on whether anyone is logged in.
            const bool loggedIn = QNAuthManagementEngine::sharedEngine().loginState() == QNLoginStateLoggedIn;
            QNStatusHUD::shared().showErrorWithStatus(loggedIn ? QStringLiteral("订阅失败")
                                                               : QStringLiteral("请您先登录，再进行订阅哦"));
            QNStatusHUD::shared().dismissWithDelay(1.0);
        });
}

// MARK: - Search

QVariantList QNSubscribeViewController::subscribeList() const
{
    // Reads m_subsModel without making it, unlike subsModel(), so it stays const; with no model
    // the list is empty.
    QVariantList list;
    if (m_subsModel) {
        for (const QNSubscribeItem &item : m_subsModel->subscribeItem())
            list << QVariant::fromValue(item);
    }
    return list;
}

void QNSubscribeViewController::setupSearchListInformation()
{
    // The table has no parent here. resultsInserted puts it on the mask, and detachResultTable
    // takes it off again.
    auto *table = new TableView;
    m_contentTableView = table;
    table->setObjectName(QStringLiteral("contentTableView"));
    table->setRowHeight(kRowHeight);
    auto *footer = new QWidget;
    footer->setFixedHeight(1);
    table->setTableFooterView(footer);
    table->setDataSource(this);
    table->setDelegate(this);
    // Scrolling the results puts the keyboard away; the results stay.
    connect(table, &ScrollView::willBeginDragging, this, [this] {
        if (m_searchBar)
            m_searchBar->clearFocus();
    });
    m_dataMArray.clear();
}

void QNSubscribeViewController::textFieldDidBeginEditing()
{
    if (!m_maskView) {
        QWidget *window = view()->window();
        // The mask is a child of the window, not of this view, so it can cover the window down to
        // its bottom. It is made once and kept until removeMaskView.
        auto *mask = new QWidget(window);
        mask->setObjectName(QStringLiteral("maskView"));
        // An alpha of 0.7 × 255, which rounds to 179.
        setViewBackgroundColor(mask, QColor(0, 0, 0, qRound(255 * 0.7)));
        mask->installEventFilter(this);
        // The window's resizes reach eventFilter, which places the mask again.
        window->installEventFilter(this);
        QPointer<QNSubscribeViewController> self(this);
        qn::recognizerWithHandler<TapGestureRecognizer>(
            mask, [self, mask](GestureRecognizer *, GestureRecognizer::State state, const QPointF &location) {
                if (!self || state != GestureRecognizer::State::Ended)
                    return;
                // A tap closes the search only when it falls outside the result table and its
                // rows.
                if (self->gestureRecognizerShouldReceiveTouch(mask->childAt(location.toPoint())))
                    self->tapGestureClick();
            });
        m_maskView = mask;
        placeMaskView();
        mask->show();
        mask->raise();
    }
    // Disconnecting first keeps a single connection across repeated focus-ins. textEdited comes
    // from typing only, so the clear() in tapGestureClick starts no search.
    disconnect(m_textConnection);
    m_textConnection = connect(searchBar(), &QLineEdit::textEdited, this, &QNSubscribeViewController::textFieldDidChange);
}

void QNSubscribeViewController::textFieldDidEndEditing()
{
    // Only the typing hook ends; the mask and any results stay on screen.
    disconnect(m_textConnection);
    m_textConnection = {};
}

bool QNSubscribeViewController::gestureRecognizerShouldReceiveTouch(QWidget *widget) const
{
    // Rows and their buttons keep working under the recogniser.
    const TableView *table = m_contentTableView;
    // Walks up from the touched widget, so a touch on any child of a row or of the table counts.
    for (QWidget *w = widget; w; w = w->parentWidget()) {
        if (qobject_cast<TableViewCell *>(w) || w == table)
            return false;
    }
    return true;
}

void QNSubscribeViewController::tapGestureClick()
{
    // A tap on bare mask ends the search: the mask and results go, and the field loses its text
    // and focus.
    removeMaskView();
    if (m_searchBar) {
        m_searchBar->clearFocus();
        m_searchBar->clear();
    }
}

void QNSubscribeViewController::placeMaskView()
{
    QWidget *mask = m_maskView;
    if (!mask || !m_backView)
        return;
    QWidget *window = mask->parentWidget();
    const QRect band(m_backView->mapTo(window, QPoint(0, 0)), m_backView->size());
    // From just below the band down to the bottom of the window, where the tab bar ends.
    mask->setGeometry(band.left(), band.bottom() + 1, band.width(), qMax(0, window->height() - band.bottom() - 1));
}

void QNSubscribeViewController::removeMaskView()
{
    // The result table comes off first, so it is not deleted with the mask and can be used again.
    detachResultTable();
    if (m_maskView) {
        if (QWidget *window = m_maskView->parentWidget())
            window->removeEventFilter(this);
        m_maskView->hide();
        // deleteLater, because tapGestureClick reaches here from the mask's own gesture handler.
        m_maskView->deleteLater();
        m_maskView = nullptr;
    }
}

void QNSubscribeViewController::detachResultTable()
{
    if (m_contentTableView && m_contentTableView->parentWidget()) {
        m_contentTableView->hide();
        // With no parent, the table belongs to this controller again; the destructor deletes it.
        m_contentTableView->setParent(nullptr);
    }
}

void QNSubscribeViewController::textFieldDidChange()
{
    // Each edit starts over: the old results are cleared and the table detached, and it comes back
    // only when there are matches. With no match, the bare mask remains.
    const QString text = m_searchBar ? m_searchBar->text() : QString();
    m_dataMArray.clear();
    resultsRemoved();
    // Entries the list holds twice are listed twice.
    const QNOptionalAddStocksItemList matches =
        m_searchIndex.search(text, kMaximumResults, QNStockSearchIndex::Duplicates::Keep);
    if (matches.isEmpty())
        return;
    m_dataMArray = matches;
    resultsInserted();
}

void QNSubscribeViewController::resultsRemoved()
{
    detachResultTable();
}

void QNSubscribeViewController::resultsInserted()
{
    TableView *table = m_contentTableView;
    if (!table)
        return;
    // Attached only while a mask exists; without one, the results are not shown.
    if (!table->parentWidget() && m_maskView) {
        table->setParent(m_maskView);
        table->show();
    }
    layoutResultTable();
    table->reloadData();
}

void QNSubscribeViewController::layoutResultTable()
{
    TableView *table = m_contentTableView;
    if (!table || !table->parentWidget())
        return;
    QWidget *mask = table->parentWidget();
    // As high as the rows while they fit above the mask's bottom; then all of it, scrolling.
    const qreal rows = kRowHeight * m_dataMArray.size();
    // For example, on a 558-high mask the table is as high as the rows until they reach 558;
    // beyond that it stays 558 high and scrolls.
    const int height = rows < mask->height() ? qRound(rows) : mask->height();
    table->setGeometry(0, 0, mask->width(), height);
}

// MARK: - Rows

int QNSubscribeViewController::numberOfRows(TableView *, int section)
{
    // Only section 0 has rows.
    return section == 0 ? int(m_dataMArray.size()) : 0;
}

TableViewCell *QNSubscribeViewController::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    const QString identifier = QString::fromLatin1(QNOptionalAddStockTableViewCell::kReuseIdentifier);
    // A reused cell gets a new add block below, so "+" always acts on the item it now shows.
    auto *cell = qobject_cast<QNOptionalAddStockTableViewCell *>(tableView->dequeueReusableCell(identifier));
    if (!cell) {
        cell = new QNOptionalAddStockTableViewCell(identifier);
        cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    }
    // Every cell, new or reused, is given the current subscription list.
    cell->setSubscribeList(subscribeList());
    // No watchlist: every row offers its add button, which subscribes here.
    cell->setOptionalStocks({});
    cell->setObject(m_dataMArray.value(indexPath.row));
    QPointer<QNSubscribeViewController> self(this);
    QPointer<QNOptionalAddStockTableViewCell> row(cell);
    cell->setAddCellIndexPathBlock([self, row](const QNOptionalAddStocksItem &item) {
        if (self)
            self->subscribe(item, row);
    });
    return cell;
}

qreal QNSubscribeViewController::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

void QNSubscribeViewController::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(0);
}

void QNSubscribeViewController::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRow(indexPath);
    // Selections outside the current results are ignored, since the results change with each edit.
    if (indexPath.row < 0 || indexPath.row >= m_dataMArray.size())
        return;
    const QNOptionalAddStocksItem item = m_dataMArray.at(indexPath.row);
    // The detail screen opens on the stock's code, with a title built from its name and code.
    auto *detail = new QNStockDetailViewController(item.code());
    detail->setTitle(QNStockDetailViewController::titleForStock(item.name(), item.code()));
    pushOnNavigationStack(detail);
}
