#pragma once

#include <QImage>

// Image helpers (the phone code's UIImage(CompressImage)).
namespace qn {

// The image redrawn (smoothly scaled) into a new bitmap of device pixel ratio 1,
// `targetWidth` wide and image height × targetWidth / image width high, both
// rounded to whole pixels. The image's size is taken in device-independent
// pixels (its size divided by its device pixel ratio), as the platform measures
// images in points. A null or zero-width image, or a target below one pixel,
// gives a null image.
QImage imageCompressForWidth(const QImage &image, double targetWidth);

} // namespace qn
