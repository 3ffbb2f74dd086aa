#pragma once

#include <QList>
#include <QPixmap>
#include <QStringList>

class ImageView;

// An image view that shows one of several image URLs by index (the stock detail's
// charts) and reloads the current one past every cache on refresh(). The last image
// loaded for each index is kept and shown as the placeholder of its next reload.
namespace qn {

void setImageURLStrings(ImageView *view, const QStringList &urlStrings);
QStringList imageURLStrings(const ImageView *view);
// Stores the index and refreshes.
void setImageIndex(ImageView *view, int index);
int imageIndex(const ImageView *view);
// One slot per URL string (a null pixmap while empty), made on first access with as many
// empty slots as there are URL strings then.
QList<QPixmap> &imageCache(ImageView *view);

// Loads the current index's URL with the time appended ("?" or "&" and the seconds since
// 1970 with six decimals), in memory only and past cached copies, as a stamp that
// replaces the image cache's copy of the chart it refreshes, with the index's last
// image as placeholder and the activity indicator only when there is none. While a load
// of the current index is on its way nothing is asked: it is left to land (or to end
// by the image cache's time-out). A load of another index is given up for this one.
// An index past the URL strings or past the cache's slots is ignored.
void refresh(ImageView *view);

// The URL refresh() asks for at `secondsSince1970`.
QString refreshURLString(const QString &urlString, double secondsSince1970);

} // namespace qn
