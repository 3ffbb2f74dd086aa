#pragma once

#include <QColor>

class QWidget;

// A plain view's background colour, as a phone view has one: the widget fills
// itself with the colour.
void setViewBackgroundColor(QWidget *view, const QColor &color);
// A shown child of `parent` that only fills its frame with one colour (bands,
// hairlines, covers).
QWidget *makeFilledView(QWidget *parent, const QColor &color);
