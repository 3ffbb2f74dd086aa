#pragma once

#include <QColor>
#include <QLineEdit>

// A single-line text field: no border, white, a blank left margin, the clear
// button, a placeholder colour given as hexadecimal text and a font size.
class QNTextField : public QLineEdit
{
    Q_OBJECT
public:
    explicit QNTextField(QWidget *parent = nullptr);

    QString placeholders() const { return m_placeholders; }
    void setPlaceholders(const QString &placeholders);
    // "b6b6b6", "#b6b6b6", "0xb6b6b6"; three (RGB), four (ARGB), six (RRGGBB)
    // or eight (AARRGGBB) digits. Other text leaves the default placeholder colour.
    QString placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QString &hex);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    double leftWidth() const { return m_leftWidth; }
    // Installs a blank left view of that width and of the field's current height.
    void setLeftWidth(double width);
    QWidget *leftView() const { return m_leftView; }

    // The colour the placeholder is drawn in.
    QColor effectivePlaceholderColor() const;
    // The colour parsed from text as described above; invalid for other text.
    static QColor colorFromHex(const QString &hex);

private:
    QString m_placeholders;
    QString m_placeholderColor;
    double m_fontSize = 0;
    double m_leftWidth = 0;
    QWidget *m_leftView = nullptr;
};
