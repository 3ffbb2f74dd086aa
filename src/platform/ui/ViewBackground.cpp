/*
 * Gives widgets a solid fill through their palette's Window role, with auto-fill on.
 * makeFilledView creates and shows such a child.
 */
#include "platform/ui/ViewBackground.h"

#include <QWidget>

void setViewBackgroundColor(QWidget *view, const QColor &color)
{
    QPalette pal = view->palette();
    pal.setColor(QPalette::Window, color);
    view->setPalette(pal);
    view->setAutoFillBackground(true);
}

QWidget *makeFilledView(QWidget *parent, const QColor &color)
{
    auto *view = new QWidget(parent);
    setViewBackgroundColor(view, color);
    view->show();
    return view;
}
