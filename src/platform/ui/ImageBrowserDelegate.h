#pragma once

#include <QPixmap>
#include <QUrl>

class ImageBrowser;
class QWidget;

// What an image browser asks about each of its images (index 0 to imageCount() - 1).
// Held weakly; asked when a page is built and when the browser closes.
class ImageBrowserDelegate
{
public:
    virtual ~ImageBrowserDelegate() = default;

    // Shown until the full image has loaded (and for good when it fails); may be null.
    virtual QPixmap placeholderImageForIndex(ImageBrowser *browser, int index) = 0;
    // The full-quality image; an empty URL keeps the placeholder.
    virtual QUrl highQualityImageURLForIndex(ImageBrowser *browser, int index)
    {
        (void)browser;
        (void)index;
        return {};
    }
    // The small image on screen that the browser grows out of and shrinks back
    // into; null: it fades in and out instead.
    virtual QWidget *sourceViewForIndex(ImageBrowser *browser, int index)
    {
        (void)browser;
        (void)index;
        return nullptr;
    }
};
