#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class Label;
class Button;

// A modal alert over the window: title, message and buttons. Button indexes:
// the cancel button (when given) is 0, the other buttons follow in order. A
// tap calls the callback with the index, then the alert goes away (deleted
// later). tapButton() taps programmatically; indexes out of range are ignored.
// Without a window the alert is "shown" without drawing, so headless runs and
// tests still find it through visibleAlerts().
class AlertView : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void(int buttonIndex)>;

    AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
              const QStringList &otherButtonTitles, Callback callback = {});
    ~AlertView() override;

    QString title() const { return m_title; }
    QString message() const { return m_message; }
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    QString buttonTitleAtIndex(int index) const;
    QStringList buttonTitles() const { return m_buttonTitles; }
    // -1 when there is no cancel button.
    int cancelButtonIndex() const { return m_cancelIndex; }
    void setCallback(Callback callback) { m_callback = std::move(callback); }

    // Shows the alert over `window` (default: the active window).
    void show(QWidget *window = nullptr);
    bool isShown() const { return m_shown; }
    // Acts as a tap on button `index`; returns false (and does nothing) for an
    // index out of range or an alert already answered.
    bool tapButton(int index);
    // Removes the alert without calling the callback.
    void dismissWithoutCallback();

    // Alerts shown and not yet answered, oldest first.
    static QList<AlertView *> visibleAlerts();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutPanel();
    void finish();

    QString m_title;
    QString m_message;
    QStringList m_buttonTitles;
    int m_cancelIndex = -1;
    Callback m_callback;
    bool m_shown = false;
    bool m_answered = false;
    QWidget *m_panel = nullptr;
    Label *m_titleLabel = nullptr;
    Label *m_messageLabel = nullptr;
    QList<Button *> m_buttons;
};
