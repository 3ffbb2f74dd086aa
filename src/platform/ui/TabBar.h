#pragma once

#include <QColor>
#include <QList>
#include <QPointer>
#include <QWidget>

class TabBarItem;

// The strip of tabs under a tab bar controller: 49 points tall, one equal-width
// cell per item with its image over its title, drawn in the selected or normal
// look. A click selects (the controller decides, through tabClicked()).
class TabBar : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kHeight = 49;

    struct Appearance {
        QColor backgroundColor = QColor(0xf9, 0xf9, 0xf9);
        QColor normalTitleColor = QColor(0x92, 0x92, 0x92);
        QColor selectedTitleColor = QColor(0x00, 0x7a, 0xff);
        int titlePixelSize = 10;
        bool showsShadow = true;
    };
    static Appearance &appearance();

    explicit TabBar(QWidget *parent = nullptr);

    void setItems(const QList<TabBarItem *> &items);
    QList<TabBarItem *> items() const;
    int selectedIndex() const { return m_selected; }
    void setSelectedIndex(int index);

    // Colours in force for an item: its own, else this bar's.
    QColor titleColorFor(int index, bool selected) const;
    void setTitleColor(const QColor &color, bool selected);
    QColor backgroundColor() const { return m_look.backgroundColor; }
    void setBackgroundColor(const QColor &color);

    QRect itemRect(int index) const;
    QSize sizeHint() const override { return {375, kHeight}; }

Q_SIGNALS:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    Appearance m_look;
    QList<QPointer<TabBarItem>> m_items;
    int m_selected = -1;
};
