/*
 * Renders the bundled SVGs to pixmaps at the screen scale and caches them by name, or by name and
 * size. named() goes through lookup(), which first checks the unlocked store. For declared-size
 * requests it then takes, under the mutex, any image that prepare() rendered ahead on another
 * thread, and records the name as looked up so that prepare() skips it from then on. Only Prepared
 * is guarded by a mutex. nameOf() maps a pixmap's cacheKey back to the name it was looked up by.
 */
#include "platform/text/Images.h"

#include "platform/foundation/Device.h"

#include <QFile>
#include <QHash>
#include <QImage>
#include <QLoggingCategory>
#include <QMutex>
#include <QPainter>
#include <QSet>
#include <QSvgRenderer>

#include <optional>

// "velko.images.debug=true" shows which images are rendered, at what size, and on
// which thread: start-up wants the first screen's rendered ahead on its helper thread.
Q_LOGGING_CATEGORY(lcImages, "velko.images", QtWarningMsg)

namespace Images {

namespace {
struct Store {
    QHash<QString, QPixmap> byKey;     // "name" or "name@WxH"
    QHash<qint64, QString> names;      // cacheKey → name
};
Store &store()
{
    static Store s;
    return s;
}

QString resourcePath(const QString &name)
{
    return QStringLiteral(":/images/") + name + QStringLiteral(".svg");
}

QImage render(const QString &name, QSize pointSize)
{
    if (!QFile::exists(resourcePath(name)))
        return {};
    QSvgRenderer renderer(resourcePath(name));
    if (!renderer.isValid())
        return {};
    if (pointSize.isEmpty())
        pointSize = renderer.defaultSize();
    if (pointSize.isEmpty())
        return {};
    // The scale is never below 1: a 24 × 24-point SVG at scale 2 becomes a 48 × 48-pixel image
    // with device pixel ratio 2.
    const qreal scale = qMax(1.0, Device::screenScale());
    QImage image(pointSize * scale, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    {
        QPainter p(&image);
        p.setRenderHint(QPainter::Antialiasing);
        renderer.render(&p);
    }
    image.setDevicePixelRatio(scale);
    qCDebug(lcImages, "rendered %s at %dx%d", qPrintable(name), pointSize.width(), pointSize.height());
    return image;
}

// Images rendered ahead by prepare(), taken by the first lookup of their name, and the
// names looked up already (rendering those ahead would be work for nothing).
struct Prepared {
    QMutex mutex;
    QHash<QString, QImage> images;
    QSet<QString> lookedUp;
};

Prepared &prepared()
{
    static Prepared p;
    return p;
}

QPixmap lookup(const QString &name, const QSize &size)
{
    if (name.isEmpty())
        return {};
    // The same name at a different size is a separate entry, so "star" and "star@20x20" are cached
    // apart.
    const QString key = size.isValid() ? name + QStringLiteral("@%1x%2").arg(size.width()).arg(size.height()) : name;
    Store &s = store();
    auto it = s.byKey.constFind(key);
    if (it != s.byKey.constEnd())
        return *it;
    std::optional<QImage> ready;
    // prepare() renders only at the declared size, so a sized request never takes a prepared
    // image.
    if (!size.isValid()) {
        Prepared &p = prepared();
        const QMutexLocker lock(&p.mutex);
        if (auto found = p.images.find(name); found != p.images.end()) {
            ready = std::move(*found);
            p.images.erase(found);
        }
        // The name is recorded even when nothing was prepared, so a later prepare() of it does no
        // work.
        p.lookedUp.insert(name);
    }
    const QPixmap pixmap = QPixmap::fromImage(ready ? std::move(*ready) : render(name, size.isValid() ? size : QSize()));
    // Misses are remembered too: screens ask for the same missing name on every layout.
    s.byKey.insert(key, pixmap);
    // A null pixmap is cached but gets no name, and nameOf() returns empty for it anyway.
    if (!pixmap.isNull())
        s.names.insert(pixmap.cacheKey(), name);
    return pixmap;
}
} // namespace

QPixmap named(const QString &name)
{
    return lookup(name, QSize());
}

QPixmap named(const QString &name, const QSize &size)
{
    return lookup(name, size);
}

void prepare(const QStringList &names)
{
    Prepared &p = prepared();
    for (const QString &name : names) {
        {
            const QMutexLocker lock(&p.mutex);
            // Checked before rendering, so the cost is saved for names already looked up.
            if (p.lookedUp.contains(name))
                continue;
        }
        QImage image = render(name, QSize());
        const QMutexLocker lock(&p.mutex);
        // Checked again, because lookup() may have run during the render, and an image stored
        // after that would never be taken.
        if (!p.lookedUp.contains(name))
            p.images.insert(name, std::move(image));
    }
}

bool exists(const QString &name)
{
    return !name.isEmpty() && QFile::exists(resourcePath(name));
}

QPixmap imageWithColor(const QColor &color, const QSize &size)
{
    const QSize s = size.isEmpty() ? QSize(1, 1) : size;
    QPixmap pixmap(s);
    pixmap.fill(color.isValid() ? color : QColor(Qt::transparent));
    return pixmap;
}

QPixmap faded(const QPixmap &image, qreal opacity)
{
    QPixmap out(image.size());
    // Keeps the device pixel ratio, so the faded copy has the original's size in points.
    out.setDevicePixelRatio(image.devicePixelRatio());
    out.fill(Qt::transparent);
    QPainter painter(&out);
    painter.setOpacity(opacity);
    painter.drawPixmap(0, 0, image);
    return out;
}

QString nameOf(const QPixmap &pixmap)
{
    if (pixmap.isNull())
        return {};
    return store().names.value(pixmap.cacheKey());
}

} // namespace Images
