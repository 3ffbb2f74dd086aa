#pragma once

#include <QColor>
#include <QWidget>
#include <functional>

class QVariantAnimation;

// An on/off toggle, 51 × 31 points. A tap flips it and reports the new value
// through valueChanged and the callback; setting the value in code reports
// nothing, as a phone's switch does. Tab reaches it (a ring shows it has the
// keyboard focus) and Space flips it as a tap does.
class Switch : public QWidget
{
    Q_OBJECT
public:
    explicit Switch(QWidget *parent = nullptr);

    bool isOn() const { return m_on; }
    void setOn(bool on, bool animated = false);

    QColor onTintColor() const { return m_onTint; }
    void setOnTintColor(const QColor &color);
    QColor thumbTintColor() const { return m_thumbTint; }
    void setThumbTintColor(const QColor &color);

    void setValueChangedCallback(std::function<void(Switch *, bool)> callback);

    // Flips the value as a tap does (nothing when disabled).
    void toggle();

    QSize sizeHint() const override { return QSize(51, 31); }

Q_SIGNALS:
    void valueChanged(bool on);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    void moveKnob(bool animated);

    bool m_on = false;
    bool m_pressed = false;
    qreal m_position = 0; // 0 off … 1 on
    QColor m_onTint = QColor(0x4c, 0xd9, 0x64);
    QColor m_thumbTint = QColor(Qt::white);
    QVariantAnimation *m_animation = nullptr;
    std::function<void(Switch *, bool)> m_callback;
};
