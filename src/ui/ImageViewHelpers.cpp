#include "ui/ImageViewHelpers.h"

#include "platform/ui/ImageView.h"

#include <QPointer>
#include <chrono>
#include <optional>

namespace {
constexpr char kHolderName[] = "qn_compoundImages";

class CompoundHolder : public QObject
{
public:
    using QObject::QObject;
    QStringList urlStrings;
    int index = 0;
    int loadingIndex = -1; // the index of the load asked last; it is on its way while the view loads
    std::optional<QList<QPixmap>> cache;
};

CompoundHolder *holderOf(const ImageView *view)
{
    return view ? view->findChild<CompoundHolder *>(QLatin1String(kHolderName), Qt::FindDirectChildrenOnly) : nullptr;
}

CompoundHolder *ensureHolder(ImageView *view)
{
    CompoundHolder *holder = holderOf(view);
    if (!holder) {
        holder = new CompoundHolder(view);
        holder->setObjectName(QLatin1String(kHolderName));
    }
    return holder;
}
} // namespace

namespace qn {

void setImageURLStrings(ImageView *view, const QStringList &urlStrings)
{
    if (view)
        ensureHolder(view)->urlStrings = urlStrings;
}

QStringList imageURLStrings(const ImageView *view)
{
    const CompoundHolder *holder = holderOf(view);
    return holder ? holder->urlStrings : QStringList();
}

void setImageIndex(ImageView *view, int index)
{
    if (!view)
        return;
    ensureHolder(view)->index = index;
    refresh(view);
}

int imageIndex(const ImageView *view)
{
    const CompoundHolder *holder = holderOf(view);
    return holder ? holder->index : 0;
}

QList<QPixmap> &imageCache(ImageView *view)
{
    static QList<QPixmap> scratch; // a null view gets a throwaway list rather than a crash
    if (!view) {
        scratch.clear();
        return scratch;
    }
    CompoundHolder *holder = ensureHolder(view);
    if (!holder->cache)
        holder->cache = QList<QPixmap>(holder->urlStrings.size());
    return *holder->cache;
}

QString refreshURLString(const QString &urlString, double secondsSince1970)
{
    const QString separator = urlString.lastIndexOf(QLatin1Char('?')) >= 0 ? QStringLiteral("&") : QStringLiteral("?");
    return urlString + separator + QString::asprintf("%lf", secondsSince1970);
}

void refresh(ImageView *view)
{
    if (!view)
        return;
    CompoundHolder *holder = ensureHolder(view);
    const int index = holder->index;
    QList<QPixmap> &cache = imageCache(view);
    // Past the end of either list there is nothing sound to load.
    if (index < 0 || index >= holder->urlStrings.size() || index >= cache.size())
        return;
    // A load of this index still on its way is left to land: against a server slower
    // than the refreshes, one asked in its place would never arrive.
    if (view->isLoading() && holder->loadingIndex == index)
        return;
    const QPixmap placeholder = cache.at(index);
    const double now =
        std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    const QUrl url(refreshURLString(holder->urlStrings.at(index), now));
    view->setShowActivityIndicatorView(placeholder.isNull());
    view->cancelCurrentImageLoad();
    holder->loadingIndex = index;
    QPointer<CompoundHolder> guard(holder);
    // The time is a stamp: each refresh's chart replaces the last one in the image cache
    // rather than filling its memory with charts that are never asked for again.
    view->setImageWithURL(url, placeholder,
                          ImageCache::CacheMemoryOnly | ImageCache::RefreshCached | ImageCache::StampedURL,
                          [guard, index](const QImage &image, const Error &, ImageCache::CacheType, const QUrl &) {
                              if (!guard || image.isNull() || !guard->cache || index >= guard->cache->size())
                                  return;
                              (*guard->cache)[index] = QPixmap::fromImage(image);
                          });
}

} // namespace qn
