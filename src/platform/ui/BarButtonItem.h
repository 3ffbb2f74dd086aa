#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QWidget;

// One item of a navigation bar: either a custom widget supplied by the caller, or a
// title with an action from which a flat text button is made on first use.
// The item owns its widget until a navigation bar shows it; from then on the bar's
// widget tree owns it, and the item forgets it if the bar goes first.
class BarButtonItem : public QObject
{
    Q_OBJECT
public:
    explicit BarButtonItem(QWidget *customView, QObject *parent = nullptr);
    BarButtonItem(const QString &title, std::function<void()> action, QObject *parent = nullptr);
    ~BarButtonItem() override;

    // The widget the bar shows; made from the title on first call for title items.
    QWidget *customView();
    QString title() const { return m_title; }
    // Runs the action of a title item (what a click on its button does).
    void trigger();

private:
    QPointer<QWidget> m_customView;
    QString m_title;
    std::function<void()> m_action;
};
