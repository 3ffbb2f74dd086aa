#pragma once

#include "platform/text/AttributedString.h"

#include <QColor>
#include <QLabel>

// A phone-style label: a text colour property, a line limit (0 = any number
// of lines) and size-to-fit. Plain text unless setAttributedText is used. A plain
// text longer than the label has room for ends in "…" instead of being cut off:
// one line by its width, several on the last line that fits the height and the
// line limit.
// The mouse goes through it to what lies under it, rich text or not.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);

    QColor textColor() const { return m_textColor; }
    void setTextColor(const QColor &color);
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    int numberOfLines() const { return m_numberOfLines; }
    void setNumberOfLines(int lines);
    Qt::Alignment textAlignment() const { return alignment(); }
    void setTextAlignment(Qt::Alignment alignment);
    // Rich text (HTML as Qt understands it); setText goes back to plain text.
    void setAttributedText(const QString &html);
    // Styled text: each run in its font, weight, slant and colours (links are not
    // followed). The text is escaped, never taken for markup.
    void setAttributedText(const AttributedString &text);
    // What the last setAttributedText(AttributedString) gave; empty after setText.
    AttributedString attributedText() const { return m_attributedText; }
    void setText(const QString &text);

    // The size the text needs; with a line limit of 1, one line as wide as the
    // text, otherwise wrapped at `maxWidth` (0 = the current width, or unlimited).
    QSize sizeThatFits(int maxWidth = 0) const;
    void sizeToFit();

protected:
    void changeEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyPalette();
    // `t` as drawn in `area` by lines (a line limit other than 1): unchanged when it
    // fits, else the lines that fit with the last one elided.
    QString wrappedText(const QString &t, const QRect &area, const QFontMetrics &metrics) const;

    QColor m_textColor = QColor(Qt::black);
    QColor m_backgroundColor;
    bool m_coloursSet = false;
    int m_numberOfLines = 1;
    AttributedString m_attributedText;
};
