/*
 * Plain value holder that the personal centre controller builds one of per table section, reading
 * its rows and header height to answer the table's row counts and section heights.
 */
#pragma once

#include "personal/QNPersonalCenterItemModel.h"

#include <QList>
#include <QString>
#include <memory>

// One section of the personal centre: its header's height and its rows.
class QNPersonalCenterSectionModel
{
public:
    QString sectionHeaderTitle() const { return m_sectionHeaderTitle; }
    void setSectionHeaderTitle(const QString &title) { m_sectionHeaderTitle = title; }
    double sectionHeaderHeight() const { return m_sectionHeaderHeight; }
    void setSectionHeaderHeight(double height) { m_sectionHeaderHeight = height; }
    // Returns a copy of the list, but its shared pointers mean the items in it are the section's
    // own.
    QList<std::shared_ptr<QNPersonalCenterItemModel>> itemArray() const { return m_itemArray; }
    void setItemArray(const QList<std::shared_ptr<QNPersonalCenterItemModel>> &items) { m_itemArray = items; }

private:
    QString m_sectionHeaderTitle;
    double m_sectionHeaderHeight = 0;
    QList<std::shared_ptr<QNPersonalCenterItemModel>> m_itemArray;
};
