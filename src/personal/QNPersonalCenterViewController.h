#pragma once

#include "platform/net/LatestRequest.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "ui/QNBaseViewController.h"

#include <QDate>
#include <QImage>
#include <QList>
#include <QPointer>
#include <memory>

class QNPersonalCenterHeaderView;
class QNPersonalCenterSectionModel;
class QNShareAnimationView;
class QNUploadAvatarModel;
class TableView;

// The root screen of the fourth tab: the profile header (stretching when the
// table is pulled down), the control row (push preferences, points, the daily
// sign-in), the reminder switch and the rating row, feedback, about and sharing
// the application, and the "退出" footer while logged in. Actions that need an
// account open the sign-in screen while nobody is logged in.
class QNPersonalCenterViewController : public QNBaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit QNPersonalCenterViewController(QObject *parent = nullptr);
    ~QNPersonalCenterViewController() override;

    TableView *tableView();
    QList<std::shared_ptr<QNPersonalCenterSectionModel>> sectionArray() const { return m_sectionArray; }
    QNPersonalCenterHeaderView *personalCenterHeaderView() const { return m_personalCenterHeaderView; }
    double headerHeight() const { return m_headerHeight; }
    double avatarHeight() const { return m_avatarHeight; }
    double scale() const { return m_scale; }

    // The shared texts of the application's share.
    static QString shareTitleText();
    static QString shareText();

    // TableViewDataSource
    int numberOfSections(TableView *tableView) override;
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    // TableViewDelegate
    qreal heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    qreal heightForHeaderInSection(TableView *tableView, int section) override;
    qreal heightForFooterInSection(TableView *tableView, int section) override;
    QWidget *viewForFooterInSection(TableView *tableView, int section) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;

    // The control row's buttons (0 push, 1 points, 2 sign-in).
    void controlButtonTouched(int tag);
    // The avatar (or the sign-in prompt) was tapped.
    void avatarTouched();
    // The footer's "退出": asks first.
    void logoutButtonTouched();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

private:
    void configureNavigationBar();
    void layoutTableView();
    void configureSection();
    void configureHeaderView();
    void scrollViewDidScroll();
    // Pushes the sign-in screen when nobody is logged in; true when it did.
    bool pushLoginIfNeeded();
    void pushScreen(ViewController *controller);
    void logout();
    void implementShareType(const QString &shareType);
    void shareApplication();
    void rateApplication();
    void signIn();
    // Reads the profile again after a sign-in the points server refused, or whose
    // answer was lost (`outcomeUnknown`), so the row shows what the server holds.
    void readSignFromProfile(bool outcomeUnknown);
    void refreshTableView();
    void refreshUserInfo();
    // The avatar flow: source, picture, crop, upload.
    void choosePhotoSource();
    void pickPhotoFromLibrary();
    void cropPicture(const QImage &image);
    void uploadAvatarImage(const QImage &image);
    // Reads the profile after an upload whose answer was lost, so the header shows
    // the picture the server holds.
    void readAvatarFromProfile();
    // A login or a logout: the avatar upload under way is dropped.
    void sessionChanged();

    QList<std::shared_ptr<QNPersonalCenterSectionModel>> m_sectionArray;
    QPointer<TableView> m_tableView;
    QNPersonalCenterHeaderView *m_personalCenterHeaderView = nullptr;
    QPointer<QNUploadAvatarModel> m_uploadAvatarModel;
    double m_headerHeight = 0;
    double m_avatarHeight = 0;
    double m_scale = 1;
    // The daily sign-in on its way (while it runs, "签到" waits for its answer instead
    // of asking the points server again). It belongs to the session it was asked
    // under: a logout or another sign-in ends it, and its answer, the last account's
    // points, reaches nobody.
    LatestRequest m_signRequest;
    // The session and the day of the last sign-in this screen learnt of (accepted, or
    // found in the profile): a second one that day would only be refused, and the
    // refusal would take the place of the success shown for it.
    QString m_signedSession;
    QDate m_signedDay;
    // The status HUD's message that told of that sign-in (0 for none), whatever its words.
    quint64 m_signedMessage = 0;
    // The profile read that tells whether today's sign-in stands; it belongs to its
    // session, as the sign-in does.
    LatestRequest m_signProfileRead;
    // The profile read after an avatar upload whose answer was lost; of its session too.
    LatestRequest m_avatarProfileRead;
};
