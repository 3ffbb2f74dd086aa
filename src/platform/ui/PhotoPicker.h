#pragma once

#include <QImage>
#include <functional>

class QWidget;

// Picks a picture, as a phone's camera and photo-library picker does. On the
// desktop the photo library is the file dialog for images; taking a picture
// would need a camera stack this build does not carry, so the camera is never
// available. The picture comes back decoded, turned upright by its orientation
// tag; a cancelled pick gives a null image.
namespace PhotoPicker {

enum SourceType { PhotoLibrary, Camera };
using Completion = std::function<void(const QImage &image)>;

bool isSourceTypeAvailable(SourceType source);
// Opens the picker over `parent`'s window and returns at once; `completion` runs
// once, later, on the main thread.
void pickImage(SourceType source, QWidget *parent, Completion completion);
// Decodes an image file the way picked pictures are read; null when it is none.
QImage readImage(const QString &fileName);

// Tests and headless runs answer picks themselves (null restores the dialog).
void setPickHandler(std::function<void(SourceType source, Completion completion)> handler);

} // namespace PhotoPicker
