#pragma once

#include <QWidget>

// What the window shows while the application starts: the brand red with the
// application's name, laid over the whole window.
class LaunchScreen : public QWidget
{
    Q_OBJECT
public:
    explicit LaunchScreen(QWidget *window);

protected:
    void paintEvent(QPaintEvent *event) override;
};
