#include "personal/QNPersonalCenterViewController.h"

#include "account/QNLoginViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/account/QNUserIDLoader.h"
#include "core/foundation/ColorHelpers.h"
#include "core/foundation/QNConfiguration.h"
#include "core/services/QNRemindEngine.h"
#include "core/services/QNStatisticsModel.h"
#include "core/services/QNStatusHUD.h"
#include "personal/QNFeedbackViewController.h"
#include "personal/QNPersonalCenterCell.h"
#include "personal/QNPersonalCenterControlCell.h"
#include "personal/QNPersonalCenterFooterView.h"
#include "personal/QNPersonalCenterHeaderView.h"
#include "personal/QNPersonalCenterSectionModel.h"
#include "personal/QNPersonalPushViewController.h"
#include "personal/model/QNScoreInfoModel.h"
#include "personal/model/QNUploadAvatarModel.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/Metrics.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/system/SocialService.h"
#include "platform/system/URLOpener.h"
#include "platform/text/Images.h"
#include "platform/ui/ActionSheet.h"
#include "platform/ui/AlertView.h"
#include "platform/ui/CropView.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/NavigationBar.h"
#include "platform/ui/NavigationItem.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/Pasteboard.h"
#include "platform/ui/PhotoPicker.h"
#include "platform/ui/PointerShield.h"
#include "platform/ui/TableView.h"
#include "ui/QNNavigationController.h"
#include "ui/QNShareAnimationView.h"
#include "ui/QNWebViewController.h"

#include <QEvent>

namespace {
const QString kShareSentence =
    QStringLiteral("没有一个涨停是乱追的，Velko，点击下载，Velko，app。带你看懂每个异动逻辑，狙击涨停板。");

const QString kSignedIn = QStringLiteral("签到成功");
const QString kSignOutcomeUnknown = QStringLiteral("签到结果未知，请稍后查看积分");

// The side an avatar is uploaded at, at most.
constexpr int kAvatarUploadSide = 512;
constexpr int kRowSeparatorInset = 50;

QString key(const char *name)
{
    return QString::fromLatin1(name);
}

bool isLoggedIn()
{
    return QNAuthManagementEngine::sharedEngine().loginState() == QNLoginStateLoggedIn;
}

// The sign-in's day follows the clock of the daily reminder it ends.
QDate today()
{
    return LocalNotificationScheduler::shared().now().date();
}

void showHUD(bool success, const QString &text, double delay)
{
    QNStatusHUD &hud = QNStatusHUD::shared();
    if (success)
        hud.showSuccessWithStatus(text);
    else
        hud.showErrorWithStatus(text);
    hud.dismissWithDelay(delay);
}

std::shared_ptr<QNPersonalCenterItemModel> row(const QString &image, const QString &title, int accessory,
                                               std::function<void()> tap = {})
{
    auto item = std::make_shared<QNPersonalCenterItemModel>();
    item->setImage(Images::named(image));
    item->setMainText(title);
    item->setAccessoryType(accessory);
    item->setItemTapCode(std::move(tap));
    return item;
}

std::shared_ptr<QNPersonalCenterSectionModel> section(double headerHeight,
                                                      const QList<std::shared_ptr<QNPersonalCenterItemModel>> &items)
{
    auto s = std::make_shared<QNPersonalCenterSectionModel>();
    s->setSectionHeaderHeight(headerHeight);
    s->setItemArray(items);
    return s;
}

// A profile read whose answer every view of the profile follows (the header's
// avatar, the control row's points and signed-today flag), as any profile refresh
// does: posted as no login result, so a login waiting for its result goes on waiting.
void takeUpProfile(const QNUserInfo &userInfo)
{
    QNAuthManagementEngine::sharedEngine().setUserInfo(userInfo);
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                             {{key(kUserSourceTypeKey), int(QNUserSourceTypeNotLogin)}});
}

// The share targets by the index the statistics know them by.
int sharingIndex(const QString &shareType)
{
    return QNWebViewController::sharingIndexForShareType(shareType);
}
} // namespace

QNPersonalCenterViewController::QNPersonalCenterViewController(QObject *parent)
    : QNBaseViewController(parent)
    , m_signRequest(&QNAuthManagementEngine::sharedEngine().sessionRequests())
    , m_signProfileRead(&QNAuthManagementEngine::sharedEngine().sessionRequests())
    , m_avatarProfileRead(&QNAuthManagementEngine::sharedEngine().sessionRequests())
{
}

QNPersonalCenterViewController::~QNPersonalCenterViewController()
{
    NotificationCenter::defaultCenter().removeObserver(this);
}

QString QNPersonalCenterViewController::shareTitleText()
{
    return kShareSentence;
}

QString QNPersonalCenterViewController::shareText()
{
    return kShareSentence + QLatin1Char(' ') + QNConfiguration::sharedConfiguration().storePageAddress();
}

void QNPersonalCenterViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    m_headerHeight = H(190);
    m_avatarHeight = H(65);
    configureNavigationBar();
    configureSection();
    configureHeaderView();

    NotificationCenter &center = NotificationCenter::defaultCenter();
    center.addObserver(key(kUserDidLoginNotification), this, [this](const Notification &) {
        sessionChanged();
        refreshTableView();
    });
    center.addObserver(key(kAchieveUserInfoNotification), this, [this](const Notification &) { refreshUserInfo(); });
    // A session can end anywhere (and a logout always ends it on the device), so
    // the footer and the control row follow every logout.
    center.addObserver(key(kUserDidLogoutNotification), this, [this](const Notification &) {
        sessionChanged();
        refreshTableView();
    });
}

void QNPersonalCenterViewController::viewWillAppear(bool animated)
{
    QNBaseViewController::viewWillAppear(animated);
    layoutTableView();
    if (NavigationController *nav = navigationController()) {
        // The header shows through a clear bar.
        nav->navigationBar()->setBackgroundColor(Qt::transparent);
        nav->navigationBar()->setTranslucent(true);
    }
}

void QNPersonalCenterViewController::viewDidAppear(bool animated)
{
    QNBaseViewController::viewDidAppear(animated);
    QNStatisticsModel::sharedStatisticsModel().reportPersonalCenterPageAccess();
}

void QNPersonalCenterViewController::viewWillDisappear(bool animated)
{
    QNBaseViewController::viewWillDisappear(animated);
    if (NavigationController *nav = navigationController()) {
        nav->navigationBar()->setTranslucent(false);
        nav->navigationBar()->setBackgroundColor(qn::colorWithHexString(QStringLiteral("ed3232")));
    }
}

TableView *QNPersonalCenterViewController::tableView()
{
    if (!m_tableView) {
        auto *table = new TableView(view());
        table->setObjectName(QStringLiteral("personalCenterTable"));
        QPalette pal = table->palette();
        pal.setColor(QPalette::Window, qn::colorWithHexString(QStringLiteral("ececec")));
        table->setPalette(pal);
        table->setAutoFillBackground(true);
        table->setDataSource(this);
        table->setDelegate(this);
        table->registerCell(QString::fromLatin1(QNPersonalCenterCell::kReuseIdentifier),
                            [] { return new QNPersonalCenterCell; });
        table->registerCell(QString::fromLatin1(QNPersonalCenterControlCell::kReuseIdentifier),
                            [] { return new QNPersonalCenterControlCell; });
        connect(table, &ScrollView::didScroll, this, [this] { scrollViewDidScroll(); });
        table->show();
        m_tableView = table;
        view()->installEventFilter(this);
        layoutTableView();
    }
    return m_tableView;
}

void QNPersonalCenterViewController::layoutTableView()
{
    if (!m_tableView)
        return;
    // The table has the whole screen, running on under the tab bar (which hides
    // its last points) rather than stopping above it: its scroll range ends where
    // the header's name still clears the bar at the top.
    QWidget *screen = view();
    QWidget *window = screen->window();
    int below = 0;
    if (window != screen)
        below = qMax(0, window->height() - screen->mapTo(window, QPoint(0, screen->height())).y());
    m_tableView->setGeometry(0, 0, screen->width(), screen->height() + below);
}

bool QNPersonalCenterViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (isViewLoaded() && watched == view() && (event->type() == QEvent::Resize || event->type() == QEvent::Move
                                                || event->type() == QEvent::ParentChange))
        layoutTableView();
    return QNBaseViewController::eventFilter(watched, event);
}

void QNPersonalCenterViewController::configureNavigationBar()
{
    // Under the translucent bar the table starts at the top of the screen, below
    // the status bar and the bar, with no inset of its own.
    setExtendsUnderTranslucentBar(true);
}

void QNPersonalCenterViewController::configureSection()
{
    QPointer<QNPersonalCenterViewController> self(this);
    auto control = std::make_shared<QNPersonalCenterItemModel>();
    control->setItemTapCode([] {});

    auto remind = row(QStringLiteral("personal_center_sign"), QStringLiteral("签到提醒"),
                      QNPersonalCenterItemModel::AccessorySwitch, [] {});
    remind->setDetailText(QStringLiteral("每日10:30提醒"));
    remind->setSwitchValueChanged([](bool on) {
        QNStatisticsModel &statistics = QNStatisticsModel::sharedStatisticsModel();
        if (on)
            statistics.reportPromptingToSignOnAction();
        else
            statistics.reportPromptingToSignOffAction();
    });
    auto rating = row(QStringLiteral("personal_center_score"), QStringLiteral("打分评价"),
                      QNPersonalCenterItemModel::AccessoryArrow, [self] {
                          if (self)
                              self->rateApplication();
                      });
    auto feedback = row(QStringLiteral("personal_center_suggestion"), QStringLiteral("意见反馈"),
                        QNPersonalCenterItemModel::AccessoryArrow, [self] {
                            if (self)
                                self->pushScreen(new QNFeedbackViewController);
                        });
    auto about = row(QStringLiteral("personal_center_about"), QStringLiteral("关于"),
                     QNPersonalCenterItemModel::AccessoryArrow, [self] {
                         if (!self)
                             return;
                         auto *page = new QNWebViewController(
                             QStringLiteral("%1/help/getHelp?type=1")
                                 .arg(QNConfiguration::sharedConfiguration().serverAddress(QStringLiteral("main"))));
                         page->setTitle(QStringLiteral("关于Velko"));
                         self->pushScreen(page);
                         QNStatisticsModel::sharedStatisticsModel().reportAboutPageAccess();
                     });
    auto share = row(QStringLiteral("personal_center_share"), QStringLiteral("分享给好友"),
                     QNPersonalCenterItemModel::AccessoryArrow, [self] {
                         if (self)
                             self->shareApplication();
                     });
    m_sectionArray = {section(0, {control}), section(12, {remind, rating}), section(12, {feedback, about, share})};
}

void QNPersonalCenterViewController::configureHeaderView()
{
    QPointer<QNPersonalCenterViewController> self(this);
    auto *header = new QNPersonalCenterHeaderView(QRect(0, 0, qRound(W(375)), qRound(m_headerHeight)), m_headerHeight,
                                                  m_avatarHeight, [self] {
                                                      if (self)
                                                          self->avatarTouched();
                                                  });
    tableView()->setTableHeaderView(header);
    header->hostContentIn(tableView());
    m_personalCenterHeaderView = header;
}

int QNPersonalCenterViewController::numberOfSections(TableView *)
{
    return int(m_sectionArray.size());
}

int QNPersonalCenterViewController::numberOfRows(TableView *, int section)
{
    return section >= 0 && section < m_sectionArray.size() ? int(m_sectionArray.at(section)->itemArray().size()) : 0;
}

TableViewCell *QNPersonalCenterViewController::cellForRow(TableView *table, const IndexPath &indexPath)
{
    if (indexPath.section == 0) {
        auto *cell = static_cast<QNPersonalCenterControlCell *>(
            table->dequeueReusableCell(QString::fromLatin1(QNPersonalCenterControlCell::kReuseIdentifier), indexPath));
        QPointer<QNPersonalCenterViewController> self(this);
        cell->setControlCellButtonTouchedBlock([self](int tag) {
            if (self)
                self->controlButtonTouched(tag);
        });
        cell->layoutSubviews();
        return cell;
    }
    auto *cell = static_cast<QNPersonalCenterCell *>(
        table->dequeueReusableCell(QString::fromLatin1(QNPersonalCenterCell::kReuseIdentifier), indexPath));
    cell->setItem(m_sectionArray.at(indexPath.section)->itemArray().value(indexPath.row));
    return cell;
}

qreal QNPersonalCenterViewController::heightForRow(TableView *, const IndexPath &indexPath)
{
    return indexPath.section == 0 ? H(105) : 50;
}

qreal QNPersonalCenterViewController::heightForHeaderInSection(TableView *, int section)
{
    return section >= 0 && section < m_sectionArray.size() ? m_sectionArray.at(section)->sectionHeaderHeight() : 0;
}

qreal QNPersonalCenterViewController::heightForFooterInSection(TableView *, int section)
{
    if (section == 2)
        return isLoggedIn() ? 140 : 100;
    return 0.001;
}

QWidget *QNPersonalCenterViewController::viewForFooterInSection(TableView *, int section)
{
    if (section != 2)
        return nullptr;
    auto *footer = new QNPersonalCenterFooterView;
    QPointer<QNPersonalCenterViewController> self(this);
    footer->setLogoutButtonTouched([self] {
        if (self)
            self->logoutButtonTouched();
    });
    // Hidden before the table takes it in, so it never shows while nobody is logged in.
    if (!isLoggedIn())
        footer->setHidden(true);
    return footer;
}

void QNPersonalCenterViewController::didSelectRow(TableView *table, const IndexPath &indexPath)
{
    table->deselectRow(indexPath, true);
    if (indexPath.section < 0 || indexPath.section >= m_sectionArray.size())
        return;
    const auto item = m_sectionArray.at(indexPath.section)->itemArray().value(indexPath.row);
    if (item && item->itemTapCode())
        item->itemTapCode()();
}

void QNPersonalCenterViewController::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorColor(qn::colorWithHexString(QStringLiteral("e1e1e1")));
    // Separators start under the row's title, past its 50-point icon column.
    cell->setSeparatorInset(kRowSeparatorInset);
}

void QNPersonalCenterViewController::scrollViewDidScroll()
{
    const double y = tableView()->contentOffset().y();
    QNPersonalCenterHeaderView *header = m_personalCenterHeaderView;
    if (!header)
        return;
    header->setOriginInHost(-y);
    if (y >= 0)
        return;
    const double hh = m_headerHeight;
    const double width = W(375);
    header->setScale((hh - y) / hh);
    m_scale = header->scale();
    header->layoutForContentHeight(hh - y, -(width * m_scale - width) / 2, width * m_scale);
}

bool QNPersonalCenterViewController::pushLoginIfNeeded()
{
    if (isLoggedIn())
        return false;
    pushScreen(new QNLoginViewController);
    return true;
}

void QNPersonalCenterViewController::pushScreen(ViewController *controller)
{
    controller->setHidesBottomBarWhenPushed(true);
    pushOnNavigationStack(controller);
}

void QNPersonalCenterViewController::controlButtonTouched(int tag)
{
    switch (tag) {
    case QNPersonalCenterControlCell::TagPush:
        if (!pushLoginIfNeeded())
            pushScreen(new QNPersonalPushViewController);
        break;
    case QNPersonalCenterControlCell::TagScore: {
        auto *page = new QNWebViewController(QStringLiteral("%1/help/getHelp?type=2")
                                                 .arg(QNConfiguration::sharedConfiguration().serverAddress(
                                                     QStringLiteral("main"))));
        page->setTitle(QStringLiteral("积分"));
        pushScreen(page);
        QNStatisticsModel::sharedStatisticsModel().reportScorePageAccess();
        break;
    }
    case QNPersonalCenterControlCell::TagSign:
        if (!pushLoginIfNeeded())
            signIn();
        break;
    default:
        break;
    }
}

void QNPersonalCenterViewController::signIn()
{
    const QString session = QNAuthManagementEngine::sharedEngine().sid();
    if (m_signRequest.isRunning() || m_signProfileRead.isRunning())
        return;
    // Signed in today, as this screen learnt it (an answer, or the profile the server
    // gave after a refusal or a lost answer): a second sign-in could only be refused,
    // so none goes out, and the user still learns why "已签到" does nothing.
    if (m_signedDay == today() && m_signedSession == session) {
        // A tap while the success of that sign-in is still up: the sentence would
        // replace it within a blink, as though the sign-in had failed.
        if (m_signedMessage == 0 || QNStatusHUD::shared().shownMessage() != m_signedMessage)
            showHUD(false, QStringLiteral("亲，今天您已经签过到了哦！"), 2.0);
        return;
    }
    QPointer<QNPersonalCenterViewController> self(this);
    QNScoreInfoModel::signInfoOnSuccess(
        [self, session](const QNScoreItem &item) {
            if (self) {
                self->m_signedSession = session;
                self->m_signedDay = today();
            }
            if (self && self->m_tableView) {
                if (auto *cell = qobject_cast<QNPersonalCenterControlCell *>(self->m_tableView->cellForRow(IndexPath(0, 0))))
                    cell->setScoreItem(item);
            }
            showHUD(true, kSignedIn, 2.0);
            if (self)
                self->m_signedMessage = QNStatusHUD::shared().shownMessage();
            QNRemindEngine::shutdownClock();
            QNStatisticsModel::sharedStatisticsModel().reportSignAction();
        },
        [self](const Error &error, const QString &message) {
            // The points server may have signed the user in: its books say.
            if (isOutcomeUnknown(error)) {
                if (self)
                    self->readSignFromProfile(true);
                return;
            }
            // A refusal carries the server's words (the "already signed today"
            // sentence among them); anything else only says that it failed.
            showHUD(false, message.isEmpty() ? QStringLiteral("签到失败，请稍后重试") : message, 2.0);
            // Refused, most often because today's is done (elsewhere, or by a tap whose
            // answer was lost): the row shows the day and the points as they stand.
            if (error.isNull() && self)
                self->readSignFromProfile(false);
        },
        &m_signRequest);
}

void QNPersonalCenterViewController::readSignFromProfile(bool outcomeUnknown)
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    const QString session = engine.sid();
    QPointer<QNPersonalCenterViewController> self(this);
    const LatestRequest::Ticket ticket = m_signProfileRead.begin();
    auto read = [self, session, outcomeUnknown](const QNUserInfo &userInfo) {
        takeUpProfile(userInfo);
        const bool signedToday = QNAuthManagementEngine::sharedEngine().hasSignedToday();
        if (signedToday && self) {
            self->m_signedSession = session;
            self->m_signedDay = today();
        }
        if (!outcomeUnknown)
            return;
        if (!signedToday) {
            // Proves nothing: a slow points server may take the sign-in after the
            // request's time ran out. "签到" stays ready, and the row follows the
            // profile when a later read brings the sign-in.
            QNStatusHUD::shared().showNote(kSignOutcomeUnknown);
            return;
        }
        showHUD(true, QStringLiteral("今天已签到"), 2.0);
        if (self)
            self->m_signedMessage = QNStatusHUD::shared().shownMessage();
        QNRemindEngine::shutdownClock();
    };
    auto unread = [outcomeUnknown](const Error &) {
        if (outcomeUnknown)
            QNStatusHUD::shared().showNote(kSignOutcomeUnknown);
    };
    m_signProfileRead.attach(ticket, QNUserIDLoader::achieveUserInformation(m_signProfileRead.answer(ticket, read),
                                                                           m_signProfileRead.answer(ticket, unread)));
}

void QNPersonalCenterViewController::refreshTableView()
{
    if (m_tableView)
        m_tableView->reloadData();
}

void QNPersonalCenterViewController::refreshUserInfo()
{
    // Only the control row shows profile values; the table has nothing lighter
    // than a reload for it.
    if (m_tableView)
        m_tableView->reloadData();
}

void QNPersonalCenterViewController::logoutButtonTouched()
{
    QPointer<QNPersonalCenterViewController> self(this);
    auto *alert = new AlertView(QStringLiteral("提示"), QStringLiteral("确定要退出登录吗？"), QStringLiteral("取消"),
                                {QStringLiteral("确定")}, [self](int index) {
                                    if (self && index == 1)
                                        self->logout();
                                });
    alert->setDestructiveButtonIndex(1);
    alert->show(isViewLoaded() ? view()->window() : nullptr);
}

void QNPersonalCenterViewController::logout()
{
    QPointer<QNPersonalCenterViewController> self(this);
    QNUserIDLoader::logoutOnSuccess([self] {
        showHUD(true, QStringLiteral("退出成功"), 1.0);
        if (self)
            self->refreshTableView();
    });
}

void QNPersonalCenterViewController::shareApplication()
{
    auto *sheet = new QNShareAnimationView(shareTypeTitles(), shareTypeImages());
    QPointer<QNPersonalCenterViewController> self(this);
    sheet->setDidSelectShareType([self](const QString &shareType, int) {
        if (self)
            self->implementShareType(shareType);
    });
    sheet->show(isViewLoaded() ? view()->window() : nullptr);
}

void QNPersonalCenterViewController::implementShareType(const QString &shareType)
{
    const QString store = QNConfiguration::sharedConfiguration().storePageAddress();
    if (shareType == QLatin1String(QNCopyLink)) {
        Pasteboard::setString(store);
        QNStatisticsModel::sharedStatisticsModel().reportCopyLinkAction();
        showHUD(true, QStringLiteral("复制完成"), 1.0);
        return;
    }
    if (shareType.isEmpty())
        return;
    QString link = store;
    link.remove(QStringLiteral("http://"));
    // WeChat and QQ open the card's link; Weibo gets the page attached to its text.
    setShareContent(shareTitleText(), link, store);
    const QImage image = Images::named(QStringLiteral("share_icon")).toImage();
    SocialService::sharedService().share(shareType, shareText(), image, [shareType](int resultCode) {
        if (resultCode != SocialService::ResultSuccess)
            return;
        const int index = sharingIndex(shareType);
        if (index >= 0)
            QNStatisticsModel::sharedStatisticsModel().reportSharingAction(index);
    });
}

void QNPersonalCenterViewController::rateApplication()
{
    // The page opens in another window and the row stays under the pointer: the second
    // click of a double click would open, and count, the page again.
    PointerShield::holdOver(view());
    URLOpener::openURL(QUrl(QNConfiguration::sharedConfiguration().storePageAddress()));
    QNStatisticsModel::sharedStatisticsModel().reportRankingOnAppStoreAction();
}

void QNPersonalCenterViewController::avatarTouched()
{
    if (pushLoginIfNeeded())
        return;
    choosePhotoSource();
}

void QNPersonalCenterViewController::choosePhotoSource()
{
    QPointer<QNPersonalCenterViewController> self(this);
    auto *sheet = new ActionSheet(QStringLiteral("选择照片来源"), QStringLiteral("取消"), QString(),
                                  {QStringLiteral("拍照"), QStringLiteral("从相册中选取")}, [self](int index) {
                                      if (!self)
                                          return;
                                      if (index == 0) {
                                          if (!PhotoPicker::isSourceTypeAvailable(PhotoPicker::Camera))
                                              showHUD(false, QStringLiteral("设备无法打开相机"), 1.0);
                                      } else if (index == 1) {
                                          self->pickPhotoFromLibrary();
                                      }
                                  });
    sheet->showInView(isViewLoaded() ? view() : nullptr);
}

void QNPersonalCenterViewController::pickPhotoFromLibrary()
{
    QPointer<QNPersonalCenterViewController> self(this);
    PhotoPicker::pickImage(PhotoPicker::PhotoLibrary, isViewLoaded() ? view()->window() : nullptr,
                           [self](const QImage &image) {
                               if (self && !image.isNull())
                                   self->cropPicture(image);
                           });
}

void QNPersonalCenterViewController::cropPicture(const QImage &image)
{
    auto *crop = new CropView(image, CropView::Circular);
    crop->setObjectName(QStringLiteral("avatarCropView"));
    QPointer<QNPersonalCenterViewController> self(this);
    crop->setDidCropToImage([self](const QImage &cropped) {
        if (!self)
            return;
        // A phone photo is far larger than an avatar is ever shown.
        const QImage small = cropped.width() > kAvatarUploadSide || cropped.height() > kAvatarUploadSide
            ? cropped.scaled(kAvatarUploadSide, kAvatarUploadSide, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : cropped;
        self->uploadAvatarImage(small);
    });
    crop->show(isViewLoaded() ? view()->window() : nullptr);
}

void QNPersonalCenterViewController::uploadAvatarImage(const QImage &image)
{
    QNStatusHUD::shared().showWithStatus(QStringLiteral("上传头像中..."));
    if (!m_uploadAvatarModel)
        m_uploadAvatarModel = new QNUploadAvatarModel(this);
    QPointer<QNPersonalCenterViewController> self(this);
    m_uploadAvatarModel->uploadAvatarInfo(
        image,
        [self, image](const QString &url) {
            if (self && self->m_personalCenterHeaderView) {
                QNPersonalCenterHeaderView *header = self->m_personalCenterHeaderView;
                header->headerImageView()->setImage(image);
                header->setAvatarURLString(url);
            }
            showHUD(true, QStringLiteral("上传成功"), 2.0);
        },
        [self](const Error &error) {
            // Sent and the answer lost: the server may have taken the picture, and
            // its profile says which one the account has now.
            if (isOutcomeUnknown(error)) {
                QNStatusHUD::shared().showNote(QStringLiteral("头像上传结果未知，请稍后查看"));
                if (self)
                    self->readAvatarFromProfile();
            } else {
                showHUD(false, QStringLiteral("头像上传失败，请您重新尝试"), 2.0);
            }
        });
}

void QNPersonalCenterViewController::readAvatarFromProfile()
{
    // The header follows the profile it is told of; the note about the upload stays.
    const LatestRequest::Ticket ticket = m_avatarProfileRead.begin();
    m_avatarProfileRead.attach(
        ticket, QNUserIDLoader::achieveUserInformation(m_avatarProfileRead.answer(ticket, takeUpProfile),
                                                       m_avatarProfileRead.answer(ticket, [](const Error &) {})));
}

void QNPersonalCenterViewController::sessionChanged()
{
    // The picture belongs to the session that sent it: after a logout, or with
    // another session signed in, its answer must not become the avatar of whoever
    // is signed in now, nor its failure be reported to them. Whatever ended the
    // session shows its own message over the progress.
    if (!m_uploadAvatarModel || !m_uploadAvatarModel->isUploading())
        return;
    m_uploadAvatarModel->cancel();
    QNStatusHUD::shared().dismissWithDelay(1.0);
}
