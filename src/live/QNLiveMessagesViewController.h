#pragma once

#include "live/QNLiveMessageTimeAxisViewDelegate.h"
#include "live/QNTextViewingDelegate.h"
#include "live/model/QNLiveMessageItem.h"
#include "live/model/QNLiveMessageTimeAxisCoordinate.h"
#include "platform/system/Application.h"
#include "platform/ui/RichTextEditorViewDelegate.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>
#include <QRect>
#include <QString>
#include <QtNumeric>

#include <functional>

class Button;
class ImageView;
class QNAttributedTextContentView;
class QNLiveMessageListModel;
class QNLiveMessageSenderFilterOption;
class QNLiveMessageSenderFilterView;
class QNLiveMessageTimeAxisModel;
class QNLiveMessageTimeAxisView;
class QNShareAnimationView;
class QParallelAnimationGroup;
class QTimer;
class QVariantAnimation;
class RefreshFooter;
class RefreshHeader;
class RichTextEditorView;
class TabBar;
class TableView;
struct Notification;

// The live feed: the two editors' messages and the user's own questions as chat
// bubbles, older pages above (pull the list down), newer ones below (a footer that
// only shows after a jump), a poll for new messages every 5 seconds while the screen
// is shown, the time-axis scrubber at the left edge, the sender filter bar with the
// share button on top, and the question bar at the bottom.
//
// New messages that arrive while the reader is at the end of the list are followed
// to the bottom; otherwise the banner "有新消息哦" announces them without moving what
// the reader looks at. A jump (the scrubber or an opened push) whose page holds or
// passes the newest message the poll knows, or holds the newest point of the time
// axis, lands at the live end, and polls append behind it as before. A page from
// earlier in the day is cut out of it: new messages are then announced and not
// appended behind it, the footer loads the newer pages until they reach the live end,
// and a tap on the banner goes back to the newest page. A question asked there shows at
// once under the page, the newer pages going in above it; once the server has it, the
// feed goes to the newest page, where it stands in its place in the day. Whatever was
// asked about the list a jump replaces is dropped when the jump's page lands.
//
// A question whose answer was lost (sent, then the link broke) may stand on the
// server or not: its words come back into the editor, to be asked again, and the
// feed catches up. Once the feed shows the user's question with those words (a
// question of theirs newer than any it held when it was asked), the words leave the
// editor, so that the next question goes out alone.
//
// Main thread only. Replies that arrive after the screen is gone change nothing.
class QNLiveMessagesViewController : public QNBaseViewController,
                                     public TableViewDataSource,
                                     public TableViewDelegate,
                                     public QNTextViewingDelegate,
                                     public QNLiveMessageTimeAxisViewDelegate,
                                     public RichTextEditorViewDelegate
{
    Q_OBJECT
public:
    static constexpr int kUpdateIntervalMilliseconds = 5000;
    static constexpr int kBannerAnimationMilliseconds = 300;
    static constexpr int kBannerVisibleMilliseconds = 5000;
    static constexpr int kBannerHeight = 32;
    static constexpr int kJumpScrollDelayMilliseconds = 500;

    explicit QNLiveMessagesViewController(QObject *parent = nullptr);
    ~QNLiveMessagesViewController() override;

    // The parts of the screen, each made on first access.
    RichTextEditorView *richTextEditor();
    TableView *tableView();
    QNLiveMessageListModel *listModel();
    QNLiveMessageSenderFilterView *senderFilterView();
    QNLiveMessageTimeAxisView *timeAxisView();
    QNLiveMessageTimeAxisModel *timeAxisModel();
    QWidget *bottomView();
    Button *bottomViewOverlay();
    Button *messageBannarBar();
    Button *shareButton();

    // The pull header and the load-more footer; null while hidden.
    RefreshHeader *refreshHeader() const;
    RefreshFooter *refreshFooter() const;

    // The id of the newest message the poll knows (no prefix).
    QString latestId() const { return m_latestId; }
    void setLatestId(const QString &latestId) { m_latestId = latestId; }
    // The poll's timer; present only while the screen is shown.
    QTimer *updateTimer() const;
    // The poll's interval, kUpdateIntervalMilliseconds unless a test that drives the
    // ticks itself moves the real ones out of its way; read when a timer starts.
    static int updateInterval();
    static void setUpdateInterval(int milliseconds);
    bool shouldScollToNewestMessageBecauseAppHasGoneToBackground() const
    {
        return m_shouldScollToNewestMessageBecauseAppHasGoneToBackground;
    }
    // True while the list shows a page that a jump cut out of the day and the
    // newest messages are not below it; the footer is shown then.
    bool isShowingDetachedPage() const { return m_showingDetachedPage; }

    // The address of the application's page in the application store, and the text
    // every share carries.
    static QString storeLinkString();
    static QString shareText();
    // The images the feed draws when it first opens (its bars, the time axis, the
    // filter, a message cell), for start-up to render ahead of the window.
    static QStringList imageNamesShownFirst();
    // The stock code in a stock link of the finance web site ("sh600000"), or an
    // empty text for any other address.
    static QString stockCodeInLink(const QString &link);
    // The two-line title of a stock's detail screen: name, then e.g. "SH:600000".
    static QString stockDetailTitle(const QString &name, const QString &stockCode);

    // Table.
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    qreal heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

    // Time axis: loads the page at the chosen moment.
    void timeAxisView(QNLiveMessageTimeAxisView *timeAxisView,
                      const QNLiveMessageTimeAxisCoordinate &didSelectCoordinate) override;

    // Taps inside a message: a stock link opens the stock's detail screen, an image
    // opens the image browser over the message's pictures.
    using QNTextViewingDelegate::textContentView;
    void textContentView(QNAttributedTextContentView *textContentView, const QString &link,
                         const QVariantMap &attributes) override;
    void textContentView(QNAttributedTextContentView *textContentView, ImageView *imageView) override;

    // The question editor's Send key posts the question.
    bool shouldChangeTextInRange(RichTextEditorView *editorView, TextRange range,
                                 const AttributedString &replacementText) override;

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;
    void viewDidDisappear(bool animated) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private Q_SLOTS:
    // Private operations; slots so that the run loop (and a test) can call them by name.
    void loadModel();
    void loadModelUpdates();
    void showMessageBannar();
    void hideMessageBannar();
    void messageBannarBarTouched();
    void loadPrevious();
    void loadNext();
    void loadTimeAxis();
    void postMessage();
    void questionButtonTouched();
    void shareButtonTouched();

private:
    // The first full load; `then` runs after a successful one.
    void loadFirstPage(std::function<void()> then);
    void animateBannerHeight(int height, std::function<void()> finished);
    QTimer *startUpdateTimer();
    void stopUpdateTimer();
    void loadModelWithTimeAxisCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate);
    void loadModelWithImportantMessageTimeAxisCoordinate(const QNLiveMessageTimeAxisCoordinate &coordinate);
    // What both kinds of jump do once their page has arrived.
    void jumpPageArrived(bool scrollLater);
    // After a jump or a newer page: whether the list now reaches the live end (its
    // newest id becomes the poll's, the footer goes) or stays cut off from it.
    void pageMayReachTheLiveEnd(const QList<std::shared_ptr<QNLiveMessageItem>> &items);
    // Whether the records hold the last point of the time axis as last loaded.
    bool holdsTheNewestTimeAxisPoint(const QList<std::shared_ptr<QNLiveMessageItem>> &items);
    void enableImportantNotificationObserving(bool enable);
    void didReceiveImportantMessageNotification(const Notification &notification);
    void enableObservingApplicationWillEnterForegroundNotification(bool enable);
    void didReceiveApplicationWillEnterForegroundNotification();
    void senderFilterChanged(unsigned kind, bool on);

    // After a question asked on a page cut out of the day has reached the server.
    void showQuestionAtTheLiveEnd();
    // Takes out of the editor the kept words of each question whose answer was lost
    // once the feed shows the server's copy of it.
    void dropKeptWordsOfQuestionsInTheFeed();
    void enableKeyboardObserving(bool enable);
    void handleKeyboardWillShow(const Notification &notification);
    void handleKeyboardWillHide(const Notification &notification);
    void adjustViewForKeyboardNotification(const Notification &notification, bool show);
    // The bar, the table and the time axis where they stand without a keyboard, at once.
    void putQuestionBarAtRest();
    void shareAnimationViewDidSelectShareType(QNShareAnimationView *shareAnimationView, const QString &shareType);

    void setRefreshHeaderHidden(bool hidden);
    void setRefreshFooterHidden(bool hidden);
    void endHeaderRefreshing();
    void endFooterRefreshing();
    // Where the bottom bar rests: the view's bottom less what the tab bar covers of it.
    QRect bottomViewRestingFrame() const;
    // Follows the tab bar of the tab bar controller this screen is in, if any.
    void watchTabBar();
    void layoutViews();
    void placeEditor();
    void reloadTable();
    QString firstRecordTimeAxisId() const;

    QPointer<RichTextEditorView> m_richTextEditor;
    QPointer<TableView> m_tableView;
    QNLiveMessageListModel *m_listModel = nullptr;
    QPointer<QNLiveMessageSenderFilterView> m_senderFilterView;
    QString m_latestId;
    QPointer<QTimer> m_updateTimer;
    QPointer<QNLiveMessageTimeAxisView> m_timeAxisView;
    QNLiveMessageTimeAxisModel *m_timeAxisModel = nullptr;
    QPointer<QWidget> m_bottomView;
    QPointer<TabBar> m_watchedTabBar;
    QPointer<Button> m_bottomViewOverlay;
    QPointer<Button> m_messageBannarBar;
    QPointer<Button> m_shareButton;
    QPointer<RefreshHeader> m_refreshHeader;
    QPointer<RefreshFooter> m_refreshFooter;
    QPointer<QVariantAnimation> m_bannerAnimation;
    QPointer<QParallelAnimationGroup> m_keyboardAnimation;
    bool m_shouldScollToNewestMessageBecauseAppHasGoneToBackground = false;
    // A question whose answer was lost: its words, put back into the editor, stay
    // there until the feed shows that the server has it.
    struct KeptQuestion {
        // The words as the editor holds them, and as compared with a message's text
        // (whitespace collapsed).
        QString editorText;
        QString words;
        // The user's questions the feed held when it was asked: the same words asked
        // before are not this question.
        QStringList earlierQuestionIds;
    };
    QList<KeptQuestion> m_keptQuestions;
    // The last timestamps of the time axis and of the list last found in one calendar day.
    double m_sameDayAxisTimestamp = qQNaN();
    double m_sameDayRecordTimestamp = qQNaN();
    bool m_showingDetachedPage = false;
    bool m_laidOut = false;
    bool m_keyboardShown = false;
    // Out of view since viewWillDisappear: the poll stood still meanwhile.
    bool m_outOfView = false;
    Application::State m_lastApplicationState = Application::StateInactive;
};
