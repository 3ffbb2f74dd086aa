/*
 * Value type locating a row in a sectioned list, ordered by section then row, hashable for QHash
 * keys and printable through QDebug.
 */
#pragma once

#include <QHash>
#include <QMetaType>
#include <QtGlobal>

// A row of a sectioned list. The default value (-1, -1) names no row.
struct IndexPath {
    int section = -1;
    int row = -1;

    constexpr IndexPath() = default;
    constexpr IndexPath(int section, int row)
        : section(section)
        , row(row)
    {
    }
    // Takes the row first, unlike the constructor: forRow(2, 0) is section 0, row 2.
    static constexpr IndexPath forRow(int row, int section) { return IndexPath(section, row); }

    // A negative value in either field makes the path invalid, not only the (-1, -1) default.
    constexpr bool isValid() const { return section >= 0 && row >= 0; }
    friend constexpr bool operator==(const IndexPath &a, const IndexPath &b)
    {
        return a.section == b.section && a.row == b.row;
    }
    friend constexpr bool operator!=(const IndexPath &a, const IndexPath &b) { return !(a == b); }
    friend constexpr bool operator<(const IndexPath &a, const IndexPath &b)
    {
        // Section decides first: (0, 9) < (1, 0).
        return a.section < b.section || (a.section == b.section && a.row < b.row);
    }
    friend size_t qHash(const IndexPath &p, size_t seed = 0) { return qHashMulti(seed, p.section, p.row); }
};
Q_DECLARE_METATYPE(IndexPath)

#include <QDebug>
inline QDebug operator<<(QDebug d, const IndexPath &p)
{
    QDebugStateSaver saver(d);
    // Prints "IndexPath(1, 2)"; the saver restores the stream's spacing afterwards.
    d.nospace() << "IndexPath(" << p.section << ", " << p.row << ')';
    return d;
}
