#pragma once

#include <QImage>
#include <QPointF>
#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class OverlayFocus;

// A full-window crop screen: the picture under a dimmed mask with a square hole
// (drawn as a circle in the circular style), moved by dragging and zoomed with the
// wheel, always covering the hole. "完成" hands over the square of the picture
// under the hole, "取消" gives up; either way the screen then goes away. It takes the
// keyboard while shown: Return or Enter is "完成", Escape "取消".
class CropView : public QWidget
{
    Q_OBJECT
public:
    enum Style { Square, Circular };

    CropView(const QImage &image, Style style = Circular, QWidget *parent = nullptr);
    ~CropView() override;

    void setDidCropToImage(std::function<void(const QImage &image)> callback) { m_didCrop = std::move(callback); }
    void setDidFinishCancelled(std::function<void()> callback) { m_didCancel = std::move(callback); }

    // Covers `window` (default: the active window; none: shown without drawing).
    void show(QWidget *window = nullptr);
    static QList<CropView *> visibleCropViews();

    QImage image() const { return m_image; }
    Style style() const { return m_style; }
    // The part of the picture under the hole, in the picture's pixels.
    QRect cropRect() const;
    // The hole, in this view's coordinates.
    QRectF holeRect() const;
    double zoom() const { return m_zoom; }
    void setZoom(double zoom);
    // Moves the picture by a distance in view points (as a drag does).
    void pan(const QPointF &delta);

    // As the buttons do.
    void crop();
    void cancel();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool focusNextPrevChild(bool next) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Picture pixels per view point at zoom 1 (the picture just covers the hole).
    double baseScale() const;
    double scale() const { return baseScale() * m_zoom; }
    void clampCenter();
    void finish();

    QImage m_image;
    Style m_style;
    double m_zoom = 1;
    QPointF m_center; // the picture point under the hole's centre
    QPointF m_lastPos;
    Button *m_cancelButton = nullptr;
    Button *m_doneButton = nullptr;
    std::function<void(const QImage &)> m_didCrop;
    std::function<void()> m_didCancel;
    QPointer<QWidget> m_window;
    OverlayFocus *m_focus;
    bool m_finished = false;
};
