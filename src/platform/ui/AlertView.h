#pragma once

#include "platform/ui/ModalButtonOverlay.h"

class Label;

// A modal alert over the window: title, message and buttons. Button indexes:
// the cancel button (when given) is 0, the other buttons follow in order.
class AlertView : public ModalButtonOverlay
{
    Q_OBJECT
public:
    AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
              const QStringList &otherButtonTitles, Callback callback = {});

    QString title() const { return m_title; }
    QString message() const { return m_message; }

    // The button whose action cannot be taken back (deleting, logging out) is
    // drawn in red, as in the action sheet; -1 (the default) for none.
    int destructiveButtonIndex() const { return m_destructiveIndex; }
    void setDestructiveButtonIndex(int index);

    // An alert that comes up without the user asking (an offer from a check in the
    // background) finds the keyboard busy with the screen under it: a key meant for that
    // screen must not take the alert's action. Set before show().
    bool isUnasked() const { return m_unasked; }
    void setUnasked(bool unasked) { m_unasked = unasked; }

    // Where the focus starts (what Enter alone answers): on an unasked alert the cancel
    // button (none without one); else the first button that is neither the cancel nor
    // the destructive one, else the cancel button (never the destructive one).
    int preferredButtonIndex() const override;

    // Shows the alert over `window` (default: the active window).
    void show(QWidget *window = nullptr) { present(window); }

    // Alerts shown and not yet answered, oldest first.
    static QList<AlertView *> visibleAlerts();

protected:
    void paintEvent(QPaintEvent *event) override;
    void layoutContents() override;

private:
    QString m_title;
    QString m_message;
    int m_destructiveIndex = -1;
    bool m_unasked = false;
    QWidget *m_panel = nullptr;
    Label *m_titleLabel = nullptr;
    Label *m_messageLabel = nullptr;
};
