#pragma once

#include <QPixmap>
#include <QString>
#include <functional>

// One plain row of the personal centre: icon, title, an optional red badge, what
// stands at its right, and what its switch and a tap do.
class QNPersonalCenterItemModel
{
public:
    enum AccessoryType { AccessoryNone = 0, AccessoryArrow = 1, AccessorySwitch = 3 };

    QPixmap image() const { return m_image; }
    void setImage(const QPixmap &image) { m_image = image; }
    QString mainText() const { return m_mainText; }
    void setMainText(const QString &text) { m_mainText = text; }
    // Null: no badge.
    QString detailText() const { return m_detailText; }
    void setDetailText(const QString &text) { m_detailText = text; }
    int accessoryType() const { return m_accessoryType; }
    void setAccessoryType(int type) { m_accessoryType = type; }

    // Called after the row's switch changed, with its new position.
    std::function<void(bool on)> switchValueChanged() const { return m_switchValueChanged; }
    void setSwitchValueChanged(std::function<void(bool on)> callback) { m_switchValueChanged = std::move(callback); }
    std::function<void()> itemTapCode() const { return m_itemTapCode; }
    void setItemTapCode(std::function<void()> callback) { m_itemTapCode = std::move(callback); }

private:
    QPixmap m_image;
    QString m_mainText;
    QString m_detailText;
    int m_accessoryType = AccessoryNone;
    std::function<void(bool)> m_switchValueChanged;
    std::function<void()> m_itemTapCode;
};
