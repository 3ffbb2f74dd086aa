#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

// A four-character code made up on the device and drawn as a noisy picture: each
// character in black at a random place and size on a randomly coloured background,
// crossed by four randomly coloured lines. A tap on the picture makes a new code.
// The code never leaves the device, so it only slows a person down; it protects
// nothing on the server.
//
// Every random number comes from the view's random source (uniform unsigned 32-bit
// numbers), which tests replace with a seeded or scripted one.
class QNAuthcodeView : public QWidget
{
    Q_OBJECT
public:
    using RandomSource = std::function<quint32()>;

    // One character as a drawing pass places it: its top left corner and its size.
    struct Glyph {
        QString character;
        QPointF topLeft;
        int fontSize = 0;
    };
    struct Line {
        QPointF from;
        QPointF to;
        QColor color;
    };
    // What one drawing pass paints, in the order it paints it.
    struct Drawing {
        QColor background;
        QList<Glyph> glyphs;
        QList<Line> lines;
    };

    // The reference size every cell's play is measured against ("A" in the system font of 20).
    static constexpr double kReferenceFontSize = 20;
    static constexpr int kCodeLength = 4;
    static constexpr int kLineCount = 4;

    explicit QNAuthcodeView(QWidget *parent = nullptr);
    // Starts with `random` (the global generator when unset) so that even the first
    // code and colour come from it.
    explicit QNAuthcodeView(RandomSource random, QWidget *parent = nullptr);
    ~QNAuthcodeView() override;

    // The 62 characters a code is made of: "0"–"9", "A"–"Z", "a"–"z".
    QStringList dataArray() const { return m_dataArray; }
    void setDataArray(const QStringList &dataArray) { m_dataArray = dataArray; }
    // The current code.
    QString authCodeStr() const { return m_authCodeStr; }
    void setAuthCodeStr(const QString &code) { m_authCodeStr = code; }

    // A new code; the picture changes with the next drawing pass.
    void getAuthcode();

    void setRandomSource(RandomSource random);

    // The background colour of the last drawing pass (the one made at creation before any).
    QColor backgroundColor() const { return m_backgroundColor; }
    // One drawing pass for a rectangle of `size`: a new background, the code's
    // characters and the lines, each from the random source. Frames too small for
    // a character to move in draw it at the cell's corner; a frame with no whole
    // point of width or height gets no lines.
    Drawing drawRect(const QSizeF &size);
    // The last pass painted.
    Drawing lastDrawing() const { return m_lastDrawing; }

    QSize sizeHint() const override { return QSize(96, 34); }

Q_SIGNALS:
    // The code changed through a tap.
    void authCodeChanged(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    quint32 random() const;
    QColor randomColor() const;

    RandomSource m_random;
    QStringList m_dataArray;
    QString m_authCodeStr;
    QColor m_backgroundColor;
    Drawing m_lastDrawing;
};
