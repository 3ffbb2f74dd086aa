#pragma once

#include "platform/foundation/IndexPath.h"

#include <QColor>
#include <QString>
#include <functional>

// One button revealed behind a row swiped to the left ("删除" on red): its title,
// background colour, what it does with the row it belongs to, its title colour and
// its width in points (0: the cell's standard width). After the handler has run the
// row slides back to rest.
struct TableViewRowAction {
    QString title;
    QColor backgroundColor = QColor(0xff, 0x3b, 0x30);
    std::function<void(const IndexPath &)> handler;
    QColor titleColor = Qt::white;
    int width = 0;
};
