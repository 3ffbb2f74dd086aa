#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QFont>
#include <QHash>
#include <QMargins>
#include <QPixmap>

// A phone-style button: title, title colour, image and background image per
// control state, a selected flag beside the pressed one, and touch events by
// name. Values not given for the current state fall back to the normal state.
//
// A disabled button keeps the clicks it gets, as a phone's does (Qt hands them to
// nobody): the view beneath (a form that hides the keyboard on a touch beside its
// fields) never hears of them.
class Button : public QAbstractButton
{
    Q_OBJECT
public:
    enum State { Normal = 0, Highlighted = 1, Selected = 2, Disabled = 3 };
    Q_ENUM(State)

    // What the keyboard does with the button. A phone's buttons take no keyboard
    // focus, and neither do those of a navigation bar or a list, so that Tab, then
    // Space, never goes back from a form; a form's own controls opt in.
    enum KeyboardRole {
        NoKeyboard,
        // Tab reaches it (a click leaves the focus where it was), a ring shows when it
        // has the focus, and Space presses it as a click does: down as the key goes
        // down, fired as it comes up, once however long it is held.
        Control,
        // A Control that Return and Enter press too: the action of its form.
        FormAction,
    };
    Q_ENUM(KeyboardRole)

    explicit Button(QWidget *parent = nullptr);
    explicit Button(const QString &title, QWidget *parent = nullptr);

    void setTitle(const QString &title, State state = Normal);
    QString title(State state = Normal) const;
    void setTitleColor(const QColor &color, State state = Normal);
    QColor titleColor(State state = Normal) const;
    void setImage(const QPixmap &image, State state = Normal);
    QPixmap image(State state = Normal) const;
    void setBackgroundImage(const QPixmap &image, State state = Normal);
    QPixmap backgroundImage(State state = Normal) const;

    // What is shown now, after the fall-back to the normal state.
    State state() const;
    QString currentTitle() const;
    QColor currentTitleColor() const;
    QPixmap currentImage() const;
    QPixmap currentBackgroundImage() const;

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return isDown(); }
    bool isEnabledState() const { return isEnabled(); }
    // Whether the button takes touches. Unlike a disabled button it keeps its look and
    // its keyboard focus; touches on it go to the view beneath, as on a phone, unless
    // it is disabled as well. A press under way, by the pointer or by a key, is dropped,
    // and the keys press nothing meanwhile.
    void setUserInteractionEnabled(bool enabled);
    bool isUserInteractionEnabled() const { return m_userInteractionEnabled; }

    QFont titleFont() const { return font(); }
    void setTitleFont(const QFont &font);
    // Insets move the image or the title away from the centre (top, left, bottom, right).
    void setImageEdgeInsets(const QMargins &insets);
    QMargins imageEdgeInsets() const { return m_imageInsets; }
    void setTitleEdgeInsets(const QMargins &insets);
    QMargins titleEdgeInsets() const { return m_titleInsets; }
    // A highlighted button whose highlighted image is not set dims its normal image (default true).
    void setAdjustsImageWhenHighlighted(bool adjusts);
    bool adjustsImageWhenHighlighted() const { return m_adjustsImageWhenHighlighted; }
    void setCornerRadius(qreal radius);
    void setBackgroundColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    Qt::Alignment contentAlignment() const { return m_alignment; }
    void setContentAlignment(Qt::Alignment alignment);

    void setKeyboardRole(KeyboardRole role);
    KeyboardRole keyboardRole() const { return m_keyboardRole; }

    // Sends the touch-up-inside event as a tap would (no-op when disabled or not taking touches).
    void sendTouchUpInside();
    void sizeToFit();

    QSize sizeHint() const override;

Q_SIGNALS:
    void touchDown();
    void touchUpInside();
    void touchUpOutside();
    void touchDragged(const QPoint &position, bool inside);
    void selectedChanged(bool selected);

protected:
    void paintEvent(QPaintEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // Touches pass to the view beneath only while the button takes none and is enabled.
    void updateMouseTransparency();

    template<typename T>
    T valueFor(const QHash<int, T> &values, State state) const;

    QHash<int, QString> m_titles;
    QHash<int, QColor> m_titleColors;
    QHash<int, QPixmap> m_images;
    QHash<int, QPixmap> m_backgrounds;
    QMargins m_imageInsets;
    QMargins m_titleInsets;
    QColor m_backgroundColor;
    qreal m_cornerRadius = 0;
    Qt::Alignment m_alignment = Qt::AlignCenter;
    bool m_selected = false;
    bool m_adjustsImageWhenHighlighted = true;
    bool m_tracking = false;
    bool m_userInteractionEnabled = true;
    KeyboardRole m_keyboardRole = NoKeyboard;
};
