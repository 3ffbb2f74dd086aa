#pragma once

#include "platform/ui/Button.h"

#include <QPointer>
#include <QRectF>
#include <functional>

// One tag of a tag view: its title on a white pill with round ends, and a small
// round delete badge over its top-left corner, shown only in edit mode.
//
// The badge reaches beyond the tag's bounds, which a Qt child would be clipped to,
// so it is a sibling of the tag in the tag's parent and follows the tag when it
// moves or changes parent. Its touch area is grown beyond its 15 points; the tag
// itself lets presses through (tapping a tag does nothing), so a press near the
// badge reaches the badge wherever it lands.
//
// The tag keeps the id it stands for as text (`tagText`), besides its integer tag
// number, so an id like "007" is reported back exactly.
class QNDynamicButton : public Button
{
    Q_OBJECT
public:
    explicit QNDynamicButton(QWidget *parent = nullptr);
    ~QNDynamicButton() override;

    // The badge, made on first use.
    Button *deleteButton();
    bool hasDeleteButton() const { return !m_deleteButton.isNull(); }

    // Places the tag at `frame` (points) and fills it with the pill.
    void setupUIWithFrame(const QRectF &frame);
    QRectF frame() const { return m_frame; }
    // Whether the pill exists (made by the first setupUIWithFrame()), and the
    // radius of its round ends.
    bool hasMaskLayer() const { return m_hasMaskLayer; }
    qreal maskCornerRadius() const { return m_maskCornerRadius; }

    bool isEdit() const { return m_edit; }
    // Shows and enables the badge, or hides and disables it. Before the badge
    // exists only the flag changes.
    void setEdit(bool edit);

    std::function<void(QNDynamicButton *)> deleteButtonBlock() const { return m_deleteButtonBlock; }
    void setDeleteButtonBlock(std::function<void(QNDynamicButton *)> block) { m_deleteButtonBlock = std::move(block); }

    // The integer tag number and the id text the tag stands for.
    qint64 tag() const { return m_tag; }
    void setTag(qint64 tag) { m_tag = tag; }
    QString tagText() const { return m_tagText; }
    void setTagText(const QString &text) { m_tagText = text; }

    // Raises the tag and then its badge above the other children of its parent.
    void raiseWithBadge();

protected:
    bool event(QEvent *event) override;
    void moveEvent(QMoveEvent *event) override;

private:
    void deleteButtonClicked();
    void placeDeleteButton();

    QPointer<Button> m_deleteButton;
    QRectF m_frame;
    bool m_hasMaskLayer = false;
    qreal m_maskCornerRadius = 0;
    bool m_edit = false;
    qint64 m_tag = 0;
    QString m_tagText;
    std::function<void(QNDynamicButton *)> m_deleteButtonBlock;
};
