#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>

class Button;
class Label;
class OverlayFocus;
class QAbstractAnimation;

// The share type of the copy-link target, which the sheet's owners compare against.
inline constexpr char QNCopyLink[] = "QNCopyLink";

// The full-screen share sheet: a dimmed layer over the window with the share targets in
// a grid of three per row, each an image button with its title below, springing up into
// place one after the other when shown. A tap on a target reports its share type and
// index and closes the sheet; a tap anywhere else closes it without a report. The owner
// carries out the share. While the targets rise, a click chooses the one under the
// pointer at its press, or else at its release, wherever the spring has taken it.
//
// The share types are fixed when the sheet is built, from the installed applications at
// that moment (the same moment the owner reads the titles), and kept beside the titles:
// a tap reports the type of the target the user saw, even if an application was
// installed or removed while the sheet was up.
//
// From the keyboard: while shown the sheet holds the focus; Escape closes it as a tap
// beside the targets does, the arrow keys and Tab pick a target (ringed) and Enter or
// Space taps the picked one. No target is picked at first, so Enter alone shares nothing.
//
// A click that closes the sheet leaves a PointerShield over the window, so the rest of a
// double click reaches nothing under it. The sheet lays one for itself when it is shown:
// the rest of a double click whose first click opened it (on a share icon, a page's
// link) neither closes it nor shares.
//
// The sheet is owned by the window while shown and deletes itself when dismissed.
class QNShareAnimationView : public QWidget
{
    Q_OBJECT
public:
    using DidSelectShareType = std::function<void(const QString &shareType, int index)>;

    static constexpr int kSpringMilliseconds = 1000;
    static constexpr int kStaggerMilliseconds = 20;
    static constexpr int kRiseDistance = 400;

    // One target per title; `images` names the image of each (at least as many entries).
    QNShareAnimationView(const QStringList &titles, const QStringList &images, QWidget *parent = nullptr);
    ~QNShareAnimationView() override;

    // Tests switch the entry animation off; the targets are then in place at once.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // The types by index for what WeChat and QQ installed now: WeChat friends and moments,
    // QQ Zone and QQ friends, then Weibo and copying the link.
    static QStringList shareTypesForInstalledApplications();

    void setDidSelectShareType(DidSelectShareType callback) { m_didSelectShareType = std::move(callback); }
    DidSelectShareType didSelectShareType() const { return m_didSelectShareType; }

    // Dims the sheet, puts it on top of `window` (by default the application's first window)
    // and brings the targets in.
    void show(QWidget *window = nullptr);
    void dismiss();

    QStringList titles() const { return m_titles; }
    // The share type of each target, in the targets' order.
    QStringList shareTypes() const { return m_shareTypes; }
    QList<Button *> buttons() const;
    QList<Label *> labels() const;
    // The layout's frame of target `index` in points (whole-pixel widgets round it).
    QRectF buttonFrame(int index) const;
    bool isAnimating() const { return !m_entry.isNull(); }
    // The target picked with the keys; -1 for none.
    int keyboardTarget() const { return m_keyboardTarget; }

Q_SIGNALS:
    void dismissed();

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Taken, so that no turn reaches the list under the dimmed area.
    void wheelEvent(QWheelEvent *event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void buttonTaped(Button *button);
    QString shareTypeForButton(const Button *button) const;
    void animateTargetsIn();
    // Whether the targets take presses themselves, or leave them to the sheet.
    void setTargetsTakeThePointer(bool take);
    // The target whose frame holds `position` (in the sheet) as it is now, or null.
    Button *targetAt(const QPointF &position) const;
    void moveKeyboardTarget(int step);
    void holdPointer();

    QStringList m_titles;
    QStringList m_shareTypes;
    QList<QPointer<Button>> m_buttons;
    QList<QPointer<Label>> m_labels;
    DidSelectShareType m_didSelectShareType;
    QColor m_backgroundColor = Qt::transparent;
    QPointer<QAbstractAnimation> m_entry;
    OverlayFocus *m_focus = nullptr;
    QPointer<QWidget> m_host;
    int m_keyboardTarget = -1;
    bool m_pressed = false;
    bool m_pressedWhileRising = false;
    QPointer<Button> m_pressedTarget;
    bool m_dismissed = false;
};
