#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class QTimer;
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

private:
    ProgressHUD();
    void showKind(Kind kind, const QString &status);
    void hideNow();
    void placeView();
    QWidget *hostWindow() const;

    bool m_visible = false;
    Kind m_kind = Status;
    QString m_status;
    Style m_style = StyleLight;
    AnimationType m_animation = AnimationFlat;
    QList<Entry> m_log;
    QList<QTimer *> m_dismissals;
    QPointer<QWidget> m_container;
    QPointer<QWidget> m_view;
};
