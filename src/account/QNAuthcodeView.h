#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

// A four-character code made up on the device and drawn as a noisy picture: each
// character in black at a random place and size on a randomly coloured background,
// crossed by four randomly coloured lines. A tap on the picture makes a new code, and
// so does Space while it has the keyboard focus (Tab reaches it; a ring shows it).
// The code never leaves the device, so it only slows a person down; it protects
// nothing on the server.
//
// The picture is made once for a code and a size and kept: every paint, whole or
// of a part (the screen sliding in repaints strips of it), shows the same picture.
// A new code or a new size makes a new picture; nothing else does.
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
    // The current code; a new one is shown in a new picture.
    QString authCodeStr() const { return m_authCodeStr; }
    void setAuthCodeStr(const QString &code);

    // A new code, shown in a new picture.
    void getAuthcode();

    void setRandomSource(RandomSource random);

    // The background colour of the last picture made (the one made at creation before any).
    QColor backgroundColor() const { return m_backgroundColor; }
    // A new picture of the code for a rectangle of `size`: a new background, the
    // code's characters and the lines, each from the random source. Frames too
    // small for a character to move in draw it at the cell's corner; a frame with no
    // whole point of width or height gets no lines. It is not shown: the view shows
    // the picture it keeps (lastDrawing).
    Drawing drawRect(const QSizeF &size);
    // The picture the view paints, kept from paint to paint; empty before the first.
    Drawing lastDrawing() const { return m_lastDrawing; }

    QSize sizeHint() const override { return QSize(96, 34); }

Q_SIGNALS:
    // The code changed through a tap.
    void authCodeChanged(const QString &code);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    quint32 random() const;
    QColor randomColor() const;
    // Drops the kept picture and asks for a whole repaint, which makes the next one.
    void renewPicture();
    // The picture drawn into an image of `size` points at `devicePixelRatio`.
    static QImage render(const Drawing &drawing, const QSize &size, qreal devicePixelRatio);

    RandomSource m_random;
    QStringList m_dataArray;
    QString m_authCodeStr;
    QColor m_backgroundColor;
    Drawing m_lastDrawing;
    // The size m_lastDrawing was made for; invalid while there is none to show.
    QSize m_pictureSize;
    // m_lastDrawing drawn, for the paints to copy from; null until the next paint.
    QImage m_picture;
};
