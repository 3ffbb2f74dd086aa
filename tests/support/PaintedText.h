#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QRect>

// Reads a line of text back from the pixels a widget painted, to tell a text that
// was shortened with "…" from one cut off at the widget's edge.
//
// Ink is every pixel nearer the text colour than the background colour. Columns
// with ink form runs (a glyph, or a part of one); a run no wider and no taller than
// a third of the line's height is a dot, and three dots side by side on one level
// are an ellipsis.
namespace PaintedText {

struct Reading {
    bool hasInk = false;
    int firstInkColumn = -1;
    int lastInkColumn = -1;
    bool touchesLeft = false;  // ink in the leftmost column of the area: cut there
    bool touchesRight = false; // ink in the rightmost column of the area: cut there
    int ellipsisColumn = -1;   // where an ellipsis starts, -1 without one
    int lineHeight = 0;
    // Runs of columns with ink: one per glyph where glyphs stand apart (digits and
    // signs of a figure do), so a figure that lost a character has fewer.
    int inkRuns = 0;
};

inline bool isInk(const QColor &pixel, const QColor &text, const QColor &background)
{
    const auto distance = [](const QColor &a, const QColor &b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    return distance(pixel, text) < distance(pixel, background);
}

// `area` in the image's pixels (the whole image when empty).
inline Reading read(const QImage &image, const QColor &text, const QColor &background, QRect area = QRect())
{
    if (area.isEmpty())
        area = image.rect();
    area = area.intersected(image.rect());
    struct Run {
        int left = 0;
        int right = 0;
        int top = 0;
        int bottom = 0;
    };
    QList<Run> runs;
    Reading reading;
    bool inRun = false;
    for (int x = area.left(); x <= area.right(); ++x) {
        int top = -1;
        int bottom = -1;
        for (int y = area.top(); y <= area.bottom(); ++y) {
            if (isInk(image.pixelColor(x, y), text, background)) {
                if (top < 0)
                    top = y;
                bottom = y;
            }
        }
        if (top < 0) {
            inRun = false;
            continue;
        }
        if (!reading.hasInk)
            reading.firstInkColumn = x;
        reading.hasInk = true;
        reading.lastInkColumn = x;
        if (!inRun)
            runs << Run{x, x, top, bottom};
        Run &run = runs.last();
        run.right = x;
        run.top = qMin(run.top, top);
        run.bottom = qMax(run.bottom, bottom);
        inRun = true;
    }
    if (!reading.hasInk)
        return reading;
    reading.inkRuns = int(runs.size());
    reading.touchesLeft = reading.firstInkColumn == area.left();
    reading.touchesRight = reading.lastInkColumn == area.right();
    int top = area.bottom();
    int bottom = area.top();
    for (const Run &run : std::as_const(runs)) {
        top = qMin(top, run.top);
        bottom = qMax(bottom, run.bottom);
    }
    reading.lineHeight = bottom - top + 1;
    const int small = qMax(2, reading.lineHeight / 3);
    const auto isDot = [small](const Run &run) {
        return run.right - run.left + 1 <= small && run.bottom - run.top + 1 <= small;
    };
    for (int i = 0; i + 2 < runs.size(); ++i) {
        const Run &a = runs.at(i);
        const Run &b = runs.at(i + 1);
        const Run &c = runs.at(i + 2);
        if (isDot(a) && isDot(b) && isDot(c) && qAbs((a.top + a.bottom) - (b.top + b.bottom)) <= 2
            && qAbs((b.top + b.bottom) - (c.top + c.bottom)) <= 2) {
            reading.ellipsisColumn = a.left;
            break;
        }
    }
    return reading;
}

} // namespace PaintedText
