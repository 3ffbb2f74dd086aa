#pragma once

#include <QImage>
#include <QSizeF>
#include <QUrl>
#include <QVariantMap>

// An object embedded in attributed text (an <img> or an <iframe>). It stands in
// the text as one U+FFFC character at `position` and takes `displaySize` when
// laid out.
struct TextAttachment
{
    enum class Kind { Image, Frame };

    Kind kind = Kind::Image;
    QUrl source;
    // From the width/height attributes; a dimension the HTML left out is 0.
    QSizeF intrinsicSize{0, 0};
    // Intrinsic size scaled down (aspect kept) to the maximum image size. Empty
    // when the HTML gave no complete size: the element callback or the caller
    // decides how large such an object is; until then it takes no room.
    QSizeF displaySize{0, 0};
    int position = -1;
    // Link of an <a> around the object (0 = none).
    QUrl link;
    int linkId = 0;
    QVariantMap htmlAttributes;
    // Filled by whoever loads the source; drawn instead of the placeholder.
    QImage image;

    bool isImage() const { return kind == Kind::Image; }
    bool operator==(const TextAttachment &) const = default;
};
