#pragma once

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QWidget>

class Label;
class NavigationItem;
class QLabel;
class QToolButton;

// The bar over a navigation stack: 64 points tall at the reference size (a 20-point
// status-bar strip and a 44-point row with the left item or back button, the title
// or title view, and the right item). New bars start from the process-wide
// appearance(), which an application sets once for all its bars.
class NavigationBar : public QWidget
{
    Q_OBJECT
public:
    struct Appearance {
        QColor backgroundColor = QColor(0xf7, 0xf7, 0xf7);
        QColor tintColor = QColor(0x00, 0x7a, 0xff); // bar buttons and the default back button
        QColor titleColor = Qt::black;
        QFont titleFont; // default application font at 17 px, bold-ish
        bool showsShadow = true; // the hairline under the bar
        bool showsBackTitle = true; // the default back button's "返回"
        bool translucent = true;
    };

    static constexpr int kStatusBarHeight = 20;
    static constexpr int kContentHeight = 44;
    static constexpr int kHeight = kStatusBarHeight + kContentHeight;

    explicit NavigationBar(QWidget *parent = nullptr);

    static Appearance &appearance();

    QColor backgroundColor() const { return m_look.backgroundColor; }
    void setBackgroundColor(const QColor &color);
    QColor tintColor() const { return m_look.tintColor; }
    void setTintColor(const QColor &color);
    QColor titleColor() const { return m_look.titleColor; }
    QFont titleFont() const { return m_look.titleFont; }
    void setTitleTextAttributes(const QFont &font, const QColor &color);
    bool isTranslucent() const { return m_look.translucent; }
    // A translucent bar lets a screen that asks for it run under it (see
    // ViewController::extendsUnderTranslucentBar); an opaque one sits above every screen.
    void setTranslucent(bool translucent);
    bool showsShadow() const { return m_look.showsShadow; }
    void setShowsShadow(bool shows);

    // Shows `item`; `showsBack` says whether a default back button belongs on the left
    // when the item has no left item of its own.
    void setItem(NavigationItem *item, bool showsBack);
    NavigationItem *item() const { return m_item; }

    // What is shown now, for tests and layout: the left widget (custom item or back
    // button, null when none), the title label (null while a title view shows), the right widget.
    QWidget *leftWidget() const;
    QLabel *titleLabel() const;
    QWidget *titleView() const;
    QWidget *rightWidget() const;
    QToolButton *backButton() const { return m_backButton; }

    QSize sizeHint() const override { return {375, kHeight}; }

Q_SIGNALS:
    void backRequested();
    void translucencyChanged(bool translucent);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void refresh();
    void relayout();
    void applyLook();

    Appearance m_look;
    QPointer<NavigationItem> m_item;
    bool m_showsBack = false;
    Label *m_titleLabel = nullptr; // a title too long for the bar ends in "…"
    QToolButton *m_backButton = nullptr;
    QPointer<QWidget> m_left;
    QPointer<QWidget> m_title;
    QPointer<QWidget> m_right;
    QMetaObject::Connection m_itemConnection;
};
