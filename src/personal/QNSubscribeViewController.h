#pragma once

#include "market/model/QNOptionalAddStocksItem.h"
#include "market/model/QNStockSearchIndex.h"
#include "personal/model/QNSubscribeItem.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>
#include <QSet>
#include <QVariantList>

class Button;
class Label;
class QLineEdit;
class QNDynamicTabView;
class QNOptionalAddStockTableViewCell;
class QNOptionalAddStocksListModel;
class QNSubscribeListModel;

// The keyword and stock subscription screen ("我的订阅"): a search band on top; the
// user's subscriptions as tags with their count and an edit mode that shows the
// tags' delete badges; below them the recommended hot words as tags. Typing in the
// search field searches the full stock list (results in list order, at most 30,
// entries listed as often as the list holds them) in a dimming view over the
// window; a result row subscribes the stock's name with its add button, or opens
// the stock's detail screen.
//
// How it is shown: created as it stands and pushed on a navigation stack. Its three
// reads (subscriptions, stock list, hot words) go out at creation.
//
// What the user is told:
// - subscribing: "订阅成功" once the server accepted and the subscriptions were
//   read again (the tags are rebuilt); "订阅成功" too when that second read failed
//   (the server holds the subscription; the tags stay as they were); a refusal or
//   a failed transfer: "订阅失败"; only while not logged in:
//   "请您先登录，再进行订阅哦". A name whose subscribe is on its way is not sent
//   again (a double tap on "+").
// - deleting: the tag goes at once; when the server refuses or cannot be reached
//   the tag comes back in its place and "删除失败" shows. Tags carry the server's
//   id text, so "007" deletes "007" and not "7".
//
// The subscriptions are read at opening and again after each subscribe and
// delete; only the latest read answers (QNSubscribeListModel), for every reason
// gathered since the last answer, so an earlier read answered late changes
// nothing.
//
// Main thread only. Replies that arrive after the screen is gone change nothing.
class QNSubscribeViewController : public QNBaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    static constexpr qreal kRowHeight = 43.0;
    static constexpr int kMaximumResults = 30;

    explicit QNSubscribeViewController(QObject *parent = nullptr);
    ~QNSubscribeViewController() override;

    // The parts, made on first use (the views load the screen's view).
    QNDynamicTabView *subscriptionView();
    QNDynamicTabView *hotwordView();
    Label *subLabel();
    Label *hotLabel();
    Button *editButton();
    QWidget *sublineView();
    QWidget *hotlineView();
    QWidget *backView();
    QLineEdit *searchBar();
    QNSubscribeListModel *subsModel();
    QNOptionalAddStocksListModel *optionalAddStocksListModel();
    // The result table: in the dimming view while there are results, otherwise
    // in no view at all.
    TableView *contentTableView() const { return m_contentTableView; }
    // The dimming view while searching; null when there is none.
    QWidget *maskView() const { return m_maskView; }

    bool state() const { return m_state; }
    const QNOptionalAddStocksItemList &dataMArray() const { return m_dataMArray; }
    bool isObservingSearchText() const { return bool(m_textConnection); }

    // Whether a tap on the dimming view at `widget` ends the search: not on a result row.
    bool gestureRecognizerShouldReceiveTouch(QWidget *widget) const;
    void tapGestureClick();

    // TableViewDataSource
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    // TableViewDelegate
    qreal heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void viewDidLoad() override;
    void viewDidAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupNavBar();
    void setupUI();
    void setupSearchListInformation();
    void layoutViews();
    void editButtonClick();

    // Why the subscriptions are read (again).
    enum ReadReason { OpeningRead = 0x1, DeleteRead = 0x2, SubscribeRead = 0x4 };
    void readSubscriptions(int reason);
    void subscriptionsRead(int reasons);
    void subscriptionsReadFailed(int reasons);
    // The subscribes accepted before the read that answered are done.
    void subscribesRead();
    void subscriptionsUnavailable();
    void hotwordsLoaded();
    // Takes every tag off the subscription view and adds one per record.
    void rebuildSubscriptionTags(const QNSubscribeItemList &items);
    void setSubscriptionCount(qsizetype count);
    void deleteSubscription(const QString &subscriptionId);
    void restoreSubscriptionTag(const QString &subscriptionId);
    void subscribe(const QNOptionalAddStocksItem &item, QNOptionalAddStockTableViewCell *cell);

    void textFieldDidBeginEditing();
    void textFieldDidChange();
    void textFieldDidEndEditing();
    void resultsRemoved();
    void resultsInserted();
    void layoutResultTable();
    void placeMaskView();
    void removeMaskView();
    void detachResultTable();
    QVariantList subscribeList() const;

    QPointer<QNDynamicTabView> m_subscriptionView;
    QPointer<QNDynamicTabView> m_hotwordView;
    QPointer<Label> m_subLabel;
    QPointer<Label> m_hotLabel;
    QPointer<Button> m_editButton;
    QPointer<QWidget> m_sublineView;
    QPointer<QWidget> m_hotlineView;
    QPointer<QWidget> m_backView;
    QPointer<QLineEdit> m_searchBar;
    QPointer<QNSubscribeListModel> m_subsModel;
    QPointer<QNOptionalAddStocksListModel> m_optionalAddStocksListModel;
    // Outlives the dimming view, which comes and goes: owned here while it is in no
    // view, by the dimming view (and its window) while it is in it.
    QPointer<TableView> m_contentTableView;
    QPointer<QWidget> m_maskView;
    QNStockSearchIndex m_searchIndex;
    QNOptionalAddStocksItemList m_dataMArray;
    QMetaObject::Connection m_textConnection;
    bool m_state = false;
    // The reasons of the read under way.
    int m_readReasons = 0;
    // Names whose subscribe is on its way, until the read after it has answered.
    QSet<QString> m_subscribing;
    // Of those, the ones the server has accepted, with the rows they were asked from.
    QSet<QString> m_subscribed;
    QList<QPointer<QNOptionalAddStockTableViewCell>> m_subscribedRows;
};
