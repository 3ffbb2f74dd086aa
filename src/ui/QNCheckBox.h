#pragma once

#include <QPixmap>
#include <QPoint>
#include <QWidget>
#include <functional>

class Button;
class Label;

// A round check box with a title beside it. A tap anywhere on it toggles it
// once and reports the new state. The state lives only in the status button's
// selected flag.
class QNCheckBox : public QWidget
{
    Q_OBJECT
public:
    using ValueChangedCallback = std::function<void(QNCheckBox *checkBox, bool checked)>;

    // The status button is made when first used: images set before that are
    // the ones it shows.
    explicit QNCheckBox(QWidget *parent = nullptr);
    QNCheckBox(const QString &title, bool status, ValueChangedCallback callback, QWidget *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    Button *statusButton();
    Label *titleLabel();
    // The images are read once, when the status button is made.
    QPixmap unselectedImage() const;
    void setUnselectedImage(const QPixmap &image) { m_unselectedImage = image; }
    QPixmap selectedImage() const;
    void setSelectedImage(const QPixmap &image) { m_selectedImage = image; }
    void setValueDidChangeCallback(ValueChangedCallback callback) { m_callback = std::move(callback); }

    bool isChecked();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    void statusButtonTouched();
    void layoutSubviews();

    QString m_title;
    Button *m_statusButton = nullptr;
    Label *m_titleLabel = nullptr;
    QPixmap m_unselectedImage;
    QPixmap m_selectedImage;
    ValueChangedCallback m_callback;
    QPoint m_pressPosition;
    bool m_pressed = false;
};
