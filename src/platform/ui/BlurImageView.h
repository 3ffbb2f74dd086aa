#pragma once

#include <QColor>
#include <QImage>
#include <QWidget>

// Shows a blurred copy of an image, filling the view (aspect fill), with an
// optional tint laid over it (the frosted header behind an avatar).
class BlurImageView : public QWidget
{
    Q_OBJECT
public:
    explicit BlurImageView(QWidget *parent = nullptr);

    QImage image() const { return m_image; }
    void setImage(const QImage &image);
    int blurRadius() const { return m_radius; }
    void setBlurRadius(int radius);
    QColor tintColor() const { return m_tint; }
    void setTintColor(const QColor &color);

    // The blurred copy shown (computed once per image and radius).
    QImage blurredImage() const { return m_blurred; }

    // Three box-blur passes (close to a Gaussian) of `radius` pixels; edges
    // repeat their outermost pixels so borders do not darken.
    static QImage blurred(const QImage &image, int radius);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void rebuild();

    QImage m_image;
    QImage m_blurred;
    int m_radius = 20;
    QColor m_tint;
};
