#pragma once

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QString>

// A tab's face: title, image and the image shown while selected, and optional
// per-item title colours (an invalid colour means the tab bar's own colour).
class TabBarItem : public QObject
{
    Q_OBJECT
public:
    explicit TabBarItem(QObject *parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QIcon image() const { return m_image; }
    void setImage(const QIcon &image);
    // Falls back to image() when none was given.
    QIcon selectedImage() const { return m_selectedImage.isNull() ? m_image : m_selectedImage; }
    void setSelectedImage(const QIcon &image);

    QColor titleColor(bool selected) const { return selected ? m_selectedColor : m_normalColor; }
    void setTitleColor(const QColor &color, bool selected);

Q_SIGNALS:
    void changed();

private:
    QString m_title;
    QIcon m_image;
    QIcon m_selectedImage;
    QColor m_normalColor;
    QColor m_selectedColor;
};
