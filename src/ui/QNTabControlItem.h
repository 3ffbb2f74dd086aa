#pragma once

#include <QString>
#include <functional>

// One title of a QNTabControl and what a tap on it does. A copy is a new item
// with the same title and handler.
class QNTabControlItem
{
public:
    using Handler = std::function<void(const QNTabControlItem &item)>;

    QNTabControlItem() = default;
    QNTabControlItem(const QString &title, Handler handler) : m_title(title), m_handler(std::move(handler)) {}

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    Handler handler() const { return m_handler; }
    void setHandler(Handler handler) { m_handler = std::move(handler); }

private:
    QString m_title;
    Handler m_handler;
};
