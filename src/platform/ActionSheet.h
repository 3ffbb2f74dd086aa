#pragma once

#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class Button;
class Label;

// A sheet of choices sliding up from the bottom of the window. Button indexes:
// the destructive button (when given) is 0, the other buttons follow, the
// cancel button (when given) is last. A tap calls the callback with the index
// and removes the sheet (deleted later); so does a tap on the dimmed area,
// which counts as the cancel button. tapButton() taps programmatically;
// indexes out of range are ignored.
class ActionSheet : public QWidget
{
    Q_OBJECT
public:
    using Callback = std::function<void(int buttonIndex)>;

    ActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                const QStringList &otherButtonTitles, Callback callback = {});
    ~ActionSheet() override;

    QString title() const { return m_title; }
    int numberOfButtons() const { return int(m_buttonTitles.size()); }
    QString buttonTitleAtIndex(int index) const;
    QStringList buttonTitles() const { return m_buttonTitles; }
    int cancelButtonIndex() const { return m_cancelIndex; }           // -1 when none
    int destructiveButtonIndex() const { return m_destructiveIndex; } // -1 when none
    void setCallback(Callback callback) { m_callback = std::move(callback); }

    // Shows the sheet over the window of `view` (default: the active window).
    void showInView(QWidget *view = nullptr);
    bool isShown() const { return m_shown; }
    bool tapButton(int index);
    void dismissWithoutCallback();

    static QList<ActionSheet *> visibleSheets();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutSheet();
    void finish();

    QString m_title;
    QStringList m_buttonTitles;
    int m_cancelIndex = -1;
    int m_destructiveIndex = -1;
    Callback m_callback;
    bool m_shown = false;
    bool m_answered = false;
    QWidget *m_sheet = nullptr;
    Label *m_titleLabel = nullptr;
    QList<Button *> m_buttons;
};
