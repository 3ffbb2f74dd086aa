/*
 * Wraps one bar item: either a caller's widget, or a title and an action. For a title item,
 * customView builds a flat, unfocusable QPushButton once, and its click calls trigger.
 */
#include "platform/ui/BarButtonItem.h"

#include <QPushButton>

BarButtonItem::BarButtonItem(QWidget *customView, QObject *parent)
    : QObject(parent)
    , m_customView(customView)
{
}

BarButtonItem::BarButtonItem(const QString &title, std::function<void()> action, QObject *parent)
    : QObject(parent)
    , m_title(title)
    , m_action(std::move(action))
{
}

BarButtonItem::~BarButtonItem()
{
    // m_customView is a QPointer, so a widget that its parent has already destroyed reads as null
    // here and the delete does nothing.
    delete m_customView.data();
}

QWidget *BarButtonItem::customView()
{
    // The button is built only once; an item with neither a widget nor a title returns null.
    if (!m_customView && !m_title.isEmpty()) {
        auto *button = new QPushButton(m_title);
        button->setFlat(true);
        button->setCursor(Qt::PointingHandCursor);
        // A focus the bar never draws: Tab, then Space, would press it unseen.
        button->setFocusPolicy(Qt::NoFocus);
        button->setStyleSheet(QStringLiteral("QPushButton { border: none; background: transparent; color: palette(button-text); }"));
        connect(button, &QPushButton::clicked, this, &BarButtonItem::trigger);
        m_customView = button;
    }
    return m_customView;
}

void BarButtonItem::trigger()
{
    // Items made from a custom view have no action, so a trigger on them does nothing.
    if (m_action)
        m_action();
}
