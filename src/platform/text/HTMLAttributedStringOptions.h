#pragma once

#include "platform/text/HTMLElement.h"

#include <QColor>
#include <QSizeF>
#include <QString>

#include <functional>

// How HTMLAttributedStringBuilder turns HTML into attributed text.
struct HTMLAttributedStringOptions
{
    QString defaultFontFamily;            // empty = the application font's family
    double defaultFontSize = 16;          // pixels; also the base of em/rem and <font size>
    QColor textColor = QColor(Qt::black);
    Qt::Alignment alignment = Qt::AlignLeft;

    QColor linkColor = QColor(0x1e, 0x90, 0xff);
    QColor linkHighlightColor = QColor(Qt::red);
    bool underlineLinks = true;

    // Images and frames are scaled down (aspect kept) to fit; empty = no limit.
    QSizeF maximumImageSize;

    // Author rules laid over the built-in look of the elements.
    QString styleSheet = QStringLiteral("mark {color:blue}");

    // Keep the attributes the builder doesn't interpret ("data-name" …) on the runs.
    bool keepUnknownAttributes = true;

    // Called for every shown element before its content is added.
    std::function<void(HTMLElement &)> elementCallback;
};
