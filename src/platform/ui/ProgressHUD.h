#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QWidget;

// The status HUD over the window: a spinner with a text, or a success, error
// or info mark with a text. One HUD per process, reached through static calls.
//
// Dismissal rules:
// - showSuccess/showError/showInfo stay up until dismissed: callers dismiss
//   them (usually with dismissWithDelay).
// - Every dismissWithDelay() schedules its own dismissal, and a later message
//   never cancels it: a message shown 0.5 s before an earlier 1 s dismissal is
//   due goes away with that dismissal.
// - dismiss() hides the HUD now and drops every scheduled dismissal.
// - Dismissals follow RepeatingTimer's manual clock while tests have it on.
//
// A success, an error or a note that shows once a press is no longer being handled
// answers the click that asked for it: the HUD lays the pointer shield over its window,
// so that the second click of the same double click cannot ask again, nor reach what
// the answer put under the pointer. The shield leaves alone a click that does not
// pair with that one (a result that came long after it).
//
// Everything shown and dismissed is recorded in log() (and signalled), so
// headless runs and tests can see it; with no window the HUD keeps its state
// and log without drawing.
class ProgressHUD : public QObject
{
    Q_OBJECT
public:
    enum Kind { Status, Success, Failure, Info, Dismissed };
    Q_ENUM(Kind)
    enum Style { StyleLight, StyleDark };
    Q_ENUM(Style)
    enum AnimationType { AnimationFlat, AnimationNative };
    Q_ENUM(AnimationType)

    struct Entry {
        Kind kind = Status;
        QString text;
        bool operator==(const Entry &o) const { return kind == o.kind && text == o.text; }
    };

    static ProgressHUD &shared();

    static void show(const QString &status = QString());
    static void showSuccess(const QString &status);
    static void showError(const QString &status);
    static void showInfo(const QString &status);
    static void dismiss();
    static void dismissWithDelay(double seconds);

    static bool isVisible();
    static Kind currentKind();
    static QString currentStatus();
    // The message showing now, as a number of its own that no later message takes;
    // 0 while nothing shows. Whoever showed one can tell later whether it still shows.
    static quint64 currentMessage();
    static int scheduledDismissalCount();

    static void setDefaultStyle(Style style);
    static Style defaultStyle();
    static void setDefaultAnimationType(AnimationType type);
    static AnimationType defaultAnimationType();
    // The window the HUD covers; by default the active window (or the first visible one).
    static void setContainerView(QWidget *container);

    static QList<Entry> log();
    static void clearLog();
    // The widget drawn for the HUD (null while nothing is shown on a window).
    static QWidget *view();

Q_SIGNALS:
    void shown(ProgressHUD::Kind kind, const QString &status);
    void dismissed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    ProgressHUD();
    void showKind(Kind kind, const QString &status);
    // Whether what shows now answers a click of the double click still under way.
    bool answersAClick() const;
    void hideNow();
    void placeView();
    QWidget *hostWindow() const;

    bool m_visible = false;
    quint64 m_message = 0;
    quint64 m_lastMessage = 0;
    Kind m_kind = Status;
    QString m_status;
    Style m_style = StyleLight;
    AnimationType m_animation = AnimationFlat;
    QList<Entry> m_log;
    bool m_handlingPress = false; // a press, double click or release is being delivered
    QPointer<QWidget> m_container;
    QPointer<QWidget> m_view;
};
