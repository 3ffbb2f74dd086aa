#pragma once

#include <QObject>
#include <QPointer>

// A weak reference to a delegate interface. Delegates that are QObjects (screens,
// models) are tracked, so a delegate destroyed without clearing itself reads back
// as null instead of dangling; other implementers must clear themselves.
template <typename T>
class WeakDelegate
{
public:
    WeakDelegate() = default;
    WeakDelegate(T *delegate) { *this = delegate; }
    WeakDelegate &operator=(T *delegate)
    {
        m_raw = delegate;
        QObject *object = dynamic_cast<QObject *>(delegate);
        m_tracked = object != nullptr;
        m_object = object;
        return *this;
    }
    T *get() const
    {
        if (!m_raw || (m_tracked && !m_object))
            return nullptr;
        return m_raw;
    }
    T *operator->() const { return get(); }
    explicit operator bool() const { return get() != nullptr; }

private:
    T *m_raw = nullptr;
    QPointer<QObject> m_object;
    bool m_tracked = false;
};
