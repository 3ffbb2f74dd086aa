#pragma once

#include <QPointer>
#include <QWidget>

class ViewController;

// The application window: a phone-sized top-level widget (Device::screenWidth() ×
// Device::screenHeight() points) whose root view controller fills it and hears
// will/did-appear when the window is shown and will/did-disappear when it is hidden.
// The keyboard focus follows the screen on top (ScreenFocus), also as the window
// comes back from another.
class Window : public QWidget
{
    Q_OBJECT
public:
    explicit Window(QWidget *parent = nullptr);
    ~Window() override;

    // The window owns its root controller; a previous root is deleted.
    void setRootViewController(ViewController *controller);
    ViewController *rootViewController() const { return m_root; }

protected:
    bool event(QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<ViewController> m_root;
};
