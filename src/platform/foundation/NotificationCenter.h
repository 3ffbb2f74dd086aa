#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <vector>

struct Notification {
    QString name;
    QObject *object = nullptr;
    QVariantMap userInfo;
};

// Process-wide, synchronous notification centre: post() calls every matching
// observer, in registration order, before it returns. Main thread only.
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    using Handler = std::function<void(const Notification &)>;
    using ObserverId = quint64;

    static NotificationCenter &defaultCenter();

    // Observes `name` (empty: every name) posted by `object` (null: any sender).
    // The observation ends when `context` is destroyed or it is removed.
    ObserverId addObserver(const QString &name, QObject *context, Handler handler,
                           const QObject *object = nullptr);
    void removeObserver(ObserverId id);
    // Every observation of `context`, or only those for `name`.
    void removeObserver(QObject *context, const QString &name = QString());

    void post(const QString &name, QObject *object = nullptr, const QVariantMap &userInfo = {});

    int observerCount(const QString &name) const;

private:
    struct Entry {
        ObserverId id;
        QString name;
        QPointer<QObject> context;
        bool hasContext;
        const QObject *object;
        Handler handler;
    };
    std::vector<Entry> m_entries;
    ObserverId m_nextId = 1;
};
