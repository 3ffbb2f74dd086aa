#pragma once

#include "platform/ui/TableViewCell.h"

#include <memory>

class ImageView;
class Label;
class Switch;
class QNPersonalCenterItemModel;

// A plain row of the personal centre: icon, title, the red badge when the record
// has a detail text, and at the right the arrow or the daily-reminder switch. The
// switch keeps the reminder choice under kShouldStartRemind and starts or stops
// the reminder itself, then tells the record's switchValueChanged.
class QNPersonalCenterCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "QNPersonalCenterCell";

    explicit QNPersonalCenterCell(QWidget *parent = nullptr);
    ~QNPersonalCenterCell() override;

    std::shared_ptr<QNPersonalCenterItemModel> item() const { return m_item; }
    void setItem(const std::shared_ptr<QNPersonalCenterItemModel> &item);

    ImageView *imgView();
    ImageView *indicator();
    Label *funcNameLabel();
    Label *detailLabel();
    Switch *kswitch();

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void switchTouched(bool on);

    std::shared_ptr<QNPersonalCenterItemModel> m_item;
    ImageView *m_imgView = nullptr;
    ImageView *m_indicator = nullptr;
    Label *m_funcNameLabel = nullptr;
    Label *m_detailLabel = nullptr;
    Switch *m_kswitch = nullptr;
};
