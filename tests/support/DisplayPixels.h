#pragma once

#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

// How many pixels of `widget`'s area on the display are within `tolerance` of `colour`
// in each channel: read back from the display, so only what was drawn there counts
// (a grab of the widget would draw it for the asking).
inline int pixelsOnDisplay(QWidget *widget, QRgb colour, int tolerance = 2)
{
    QWidget *window = widget->window();
    const QPoint origin = widget->mapTo(window, QPoint(0, 0));
    const QImage shot = window->screen()
                            ->grabWindow(window->winId(), origin.x(), origin.y(), widget->width(), widget->height())
                            .toImage()
                            .convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < shot.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(shot.constScanLine(y));
        for (int x = 0; x < shot.width(); ++x) {
            if (qAbs(qRed(line[x]) - qRed(colour)) <= tolerance && qAbs(qGreen(line[x]) - qGreen(colour)) <= tolerance
                && qAbs(qBlue(line[x]) - qBlue(colour)) <= tolerance)
                ++count;
        }
    }
    return count;
}
