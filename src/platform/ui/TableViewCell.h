#pragma once

#include "platform/ui/TableViewRowAction.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QPushButton;

// One row of a TableView. Put the row's widgets into contentView(): while the table
// edits, the content moves right to make room for the tick circle, and while the row
// is swiped open it moves left over the revealed action buttons. Cells carry a reuse
// identifier; the table keeps cells that scrolled away and hands them out again
// through dequeueReusableCell(), after prepareForReuse().
class TableViewCell : public QWidget
{
    Q_OBJECT
public:
    enum class SelectionStyle { None, Default };
    static constexpr int kEditingIndent = 38;
    static constexpr int kActionButtonWidth = 74;
    static constexpr int kSeparatorInset = 15;

    explicit TableViewCell(const QString &reuseIdentifier = QString(), QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    QWidget *contentView() const { return m_contentView; }

    SelectionStyle selectionStyle() const { return m_selectionStyle; }
    void setSelectionStyle(SelectionStyle style) { m_selectionStyle = style; }
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    // The content view's own colour over the cell's background (invalid: the cell's
    // background shows through). The selection highlight still covers it.
    QColor contentBackgroundColor() const { return m_contentBackgroundColor; }
    void setContentBackgroundColor(const QColor &color);

    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    bool isHighlighted() const { return m_highlighted; }
    bool isEditing() const { return m_editing; }
    void setEditing(bool editing);

    bool showsSeparator() const { return m_showsSeparator; }
    void setShowsSeparator(bool shows);
    QColor separatorColor() const { return m_separatorColor; }
    void setSeparatorColor(const QColor &color);
    // Where the separator starts, from the left edge (kSeparatorInset unless set).
    int separatorInset() const { return m_separatorInset; }
    void setSeparatorInset(int inset);

    // Swipe state, driven by the table: actions shown behind the content, and how far the
    // content is moved left (0 closed, -actionsWidth() fully open).
    void setActions(const QList<TableViewRowAction> &actions);
    QList<TableViewRowAction> actions() const { return m_actions; }
    int actionsWidth() const;
    qreal swipeOffset() const { return m_swipeOffset; }
    void setSwipeOffset(qreal offset);
    QList<QPushButton *> actionButtons() const;

    // Resets the reusable state before the table hands the cell out again; overrides call the base.
    virtual void prepareForReuse();

Q_SIGNALS:
    void tapped();
    void actionTriggered(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    // A row pressed when its screen went away (a press whose release went elsewhere)
    // is not left highlighted for when it comes back.
    void hideEvent(QHideEvent *event) override;

private:
    void layoutParts();

    QString m_reuseIdentifier;
    QWidget *m_contentView = nullptr;
    QWidget *m_separator = nullptr;
    SelectionStyle m_selectionStyle = SelectionStyle::Default;
    QColor m_backgroundColor = Qt::white;
    QColor m_contentBackgroundColor;
    int m_separatorInset = kSeparatorInset;
    QColor m_separatorColor = QColor(0xc8, 0xc7, 0xcc);
    bool m_selected = false;
    bool m_highlighted = false;
    bool m_editing = false;
    bool m_showsSeparator = true;
    QList<TableViewRowAction> m_actions;
    QList<QPointer<QPushButton>> m_actionButtons;
    qreal m_swipeOffset = 0;
};
