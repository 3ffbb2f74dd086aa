#pragma once

#include "platform/foundation/IndexPath.h"

#include <QColor>
#include <QString>
#include <functional>

// One button revealed behind a row swiped to the left ("删除" on red): its title,
// background colour and what it does with the row it belongs to.
struct TableViewRowAction {
    QString title;
    QColor backgroundColor = QColor(0xff, 0x3b, 0x30);
    std::function<void(const IndexPath &)> handler;
};
