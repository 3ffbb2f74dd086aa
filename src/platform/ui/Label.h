#pragma once

#include "platform/text/AttributedString.h"

#include <QColor>
#include <QLabel>

#include <memory>

// A phone-style label: a text colour property, a line limit (0 = any number
// of lines) and size-to-fit. Plain text unless setAttributedText is used. A plain
// text longer than the label has room for ends in "…" instead of being cut off:
// one line by its width, several on the last line that fits the height and the
// line limit. A one-line label may instead shrink its text to fit its width, as a
// phone's label that adjusts its font size does (figures that must keep every
// character).
// The mouse goes through it to what lies under it, rich text or not.
class Label : public QLabel
{
    Q_OBJECT
public:
    explicit Label(QWidget *parent = nullptr);
    explicit Label(const QString &text, QWidget *parent = nullptr);
    ~Label() override;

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

    // A one-line text (plain or styled runs) wider than the label is drawn in a smaller
    // size of its font, or of each run's font alike, down to minimumScaleFactor() of
    // it; only a text that does not fit even then is shortened, ending in "…". Sizes
    // step by whole pixels. Off by default. sizeThatFits() still tells the size at the
    // full font. The size found is kept until the text, the room, the font or the
    // floor changes: painting again does not look for it again.
    bool adjustsFontSizeToFitWidth() const { return m_adjustsFontSizeToFitWidth; }
    void setAdjustsFontSizeToFitWidth(bool adjusts);
    // Between 0 and 1; 0 lets the text shrink down to one pixel.
    double minimumScaleFactor() const { return m_minimumScaleFactor; }
    void setMinimumScaleFactor(double factor);

    // How many times the size a too-wide text shrinks to has been worked out (tests
    // read it to see that the size is kept).
    int shrinkFitsComputed() const { return m_shrinkFitsComputed; }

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
    // Draws the one-line text shrunk to `area`'s width; false when it fits as it is
    // (or cannot be shrunk) and the ordinary painting is to run.
    bool paintShrunkToFit(const QRect &area);
    // What the one-line text looks like shrunk to `width`: worked out again only when
    // the text, the width, the font or the floor differ from the last time.
    struct ShrunkFit;
    const ShrunkFit &shrunkFit(int width);
    void fitPlainText(ShrunkFit &fit, int width) const;
    void fitStyledText(ShrunkFit &fit, int width) const;

    QColor m_textColor = QColor(Qt::black);
    QColor m_backgroundColor;
    bool m_coloursSet = false;
    int m_numberOfLines = 1;
    bool m_adjustsFontSizeToFitWidth = false;
    double m_minimumScaleFactor = 0;
    AttributedString m_attributedText;
    std::unique_ptr<ShrunkFit> m_shrunkFit;
    int m_shrinkFitsComputed = 0;
};
