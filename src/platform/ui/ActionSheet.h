#pragma once

#include "platform/ui/ModalButtonOverlay.h"

class Label;

// A sheet of choices sliding up from the bottom of the window. Button indexes:
// the destructive button (when given) is 0, the other buttons follow, the
// cancel button (when given) is last. A tap on the dimmed area counts as the
// cancel button.
class ActionSheet : public ModalButtonOverlay
{
    Q_OBJECT
public:
    ActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles, Callback callback = {});

    QString title() const { return m_title; }
    int destructiveButtonIndex() const { return m_destructiveIndex; } // -1 when none

    // Shows the sheet over the window of `view` (default: the active window).
    void showInView(QWidget *view = nullptr) { present(view); }

    static QList<ActionSheet *> visibleSheets();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void layoutContents() override;

private:
    QString m_title;
    int m_destructiveIndex = -1;
    QWidget *m_sheet = nullptr;
    Label *m_titleLabel = nullptr;
};
