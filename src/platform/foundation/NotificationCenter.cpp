/*
 * Keeps one list of observations, each with an id, a name filter, an optional sender filter and an
 * optional context. post() collects the matching ids first and then looks each one up again before
 * calling its handler, so handlers may add or remove observers during a post. Ids come from a
 * counter that starts at 1.
 */
#include "platform/foundation/NotificationCenter.h"

#include <algorithm>

NotificationCenter &NotificationCenter::defaultCenter()
{
    static NotificationCenter center;
    return center;
}

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString &name, QObject *context,
                                                               Handler handler, const QObject *object)
{
    const ObserverId id = m_nextId++;
    // hasContext is stored apart from the QPointer because, once the context dies, the pointer
    // reads null and the entry would look like one that never had a context.
    m_entries.push_back(Entry{id, name, context, context != nullptr, object, std::move(handler)});
    if (context) {
        connect(context, &QObject::destroyed, this, [this, id] { removeObserver(id); });
    }
    return id;
}

void NotificationCenter::removeObserver(ObserverId id)
{
    std::erase_if(m_entries, [id](const Entry &e) { return e.id == id; });
}

void NotificationCenter::removeObserver(QObject *context, const QString &name)
{
    std::erase_if(m_entries, [&](const Entry &e) {
        return e.hasContext && e.context == context && (name.isEmpty() || e.name == name);
    });
}

void NotificationCenter::post(const QString &name, QObject *object, const QVariantMap &userInfo)
{
    const Notification note{name, object, userInfo};
    // Observers may add or remove observations while being called: walk a
    // snapshot of ids and look each one up again before calling it.
    std::vector<ObserverId> ids;
    for (const Entry &e : m_entries) {
        if ((e.name.isEmpty() || e.name == name) && (!e.object || e.object == object))
            ids.push_back(e.id);
    }
    for (ObserverId id : ids) {
        auto it = std::find_if(m_entries.begin(), m_entries.end(), [id](const Entry &e) { return e.id == id; });
        if (it == m_entries.end())
            continue;
        // The context is gone but the entry is still listed: skip it rather than call a handler
        // for a destroyed object.
        if (it->hasContext && !it->context)
            continue;
        Handler handler = it->handler; // the entry may go away while it runs
        handler(note);
    }
}

int NotificationCenter::observerCount(const QString &name) const
{
    return int(std::count_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
        // Counts only observers registered for exactly this name, not the empty-name ones that see
        // every name, and leaves out those whose context is gone.
        return e.name == name && (!e.hasContext || e.context);
    }));
}
