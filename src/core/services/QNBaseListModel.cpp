/*
 * Holds the records array and a load hook that does nothing in the base class.
 */
#include "core/services/QNBaseListModel.h"

QNBaseListModel::QNBaseListModel(QObject *parent)
    : QObject(parent)
{
}

QNBaseListModel::~QNBaseListModel() = default;

void QNBaseListModel::loadOnSuccess(Success success, Failure failure)
{
    Q_UNUSED(success);
    Q_UNUSED(failure);
}
