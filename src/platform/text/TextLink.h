#pragma once

#include <QList>
#include <QRectF>
#include <QUrl>
#include <QVariantMap>

// One link of laid-out text: its target, the identifier its runs share, the
// element's uninterpreted HTML attributes and the rectangles of its fragments
// (one per line it covers), in layout coordinates.
struct TextLink
{
    int id = 0;                  // 0 = no link
    QUrl url;
    QVariantMap htmlAttributes;
    QList<QRectF> rects;

    bool isValid() const { return id != 0; }
};
