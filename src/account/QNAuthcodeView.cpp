#include "account/QNAuthcodeView.h"

#include "core/foundation/ColorHelpers.h"
#include "platform/text/Fonts.h"
#include "platform/ui/FocusRing.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRandomGenerator>
#include <cmath>

namespace {
QStringList characterPool()
{
    QStringList pool;
    pool.reserve(62);
    for (char c = '0'; c <= '9'; ++c)
        pool.append(QString(QLatin1Char(c)));
    for (char c = 'A'; c <= 'Z'; ++c)
        pool.append(QString(QLatin1Char(c)));
    for (char c = 'a'; c <= 'z'; ++c)
        pool.append(QString(QLatin1Char(c)));
    return pool;
}

QNAuthcodeView::RandomSource globalRandom()
{
    return [] { return QRandomGenerator::global()->generate(); };
}
} // namespace

QNAuthcodeView::QNAuthcodeView(QWidget *parent)
    : QNAuthcodeView(RandomSource(), parent)
{
}

QNAuthcodeView::QNAuthcodeView(RandomSource random, QWidget *parent)
    : QWidget(parent)
    , m_random(random ? std::move(random) : globalRandom())
{
    setObjectName(QStringLiteral("authCodeView"));
    // A code that cannot be read is replaced from the keyboard too: Tab reaches the
    // picture (a click leaves the focus where it was) and Space makes a new code.
    setFocusPolicy(Qt::TabFocus);
    m_backgroundColor = randomColor();
    getAuthcode();
}

QNAuthcodeView::~QNAuthcodeView() = default;

void QNAuthcodeView::setRandomSource(RandomSource random)
{
    m_random = random ? std::move(random) : globalRandom();
}

quint32 QNAuthcodeView::random() const
{
    return m_random();
}

QColor QNAuthcodeView::randomColor() const
{
    const double red = (random() & 255) / 256.0;
    const double green = (random() & 255) / 256.0;
    const double blue = (random() & 255) / 256.0;
    return QColor::fromRgbF(float(red), float(green), float(blue), 1.0f);
}

void QNAuthcodeView::getAuthcode()
{
    m_dataArray = characterPool();
    QString code;
    for (int i = 0; i < kCodeLength; ++i)
        code += m_dataArray.at(int(random() % quint32(m_dataArray.size())));
    m_authCodeStr = code;
    renewPicture();
}

void QNAuthcodeView::setAuthCodeStr(const QString &code)
{
    m_authCodeStr = code;
    renewPicture();
}

void QNAuthcodeView::renewPicture()
{
    m_pictureSize = QSize();
    m_picture = QImage();
    update();
}

QNAuthcodeView::Drawing QNAuthcodeView::drawRect(const QSizeF &size)
{
    Drawing drawing;
    m_backgroundColor = randomColor();
    drawing.background = m_backgroundColor;

    const double w = size.width();
    const double h = size.height();
    const qsizetype n = m_authCodeStr.size();
    const QFontMetricsF reference(Fonts::systemFontOfSize(kReferenceFontSize));
    const double cw = reference.horizontalAdvance(QStringLiteral("A"));
    const double ch = reference.height();

    // A cell narrower than the reference character, or a frame lower than it, leaves
    // no room to move in: the character then sits at the cell's corner instead of
    // taking a remainder by zero or by a negative play.
    const double cell = n > 0 ? w / double(n) : 0.0;
    const qint64 dx = n > 0 ? qint64(std::trunc(cell - cw)) : 0;
    const qint64 dy = qint64(std::trunc(h - ch));
    for (qsizetype i = 0; i < n; ++i) {
        Glyph glyph;
        glyph.character = m_authCodeStr.mid(i, 1);
        const double x = (dx > 0 ? double(random() % quint64(dx)) : 0.0) + double(i) * cell;
        const double y = dy > 0 ? double(random() % quint64(dy)) : 0.0;
        glyph.topLeft = QPointF(x, y);
        glyph.fontSize = 15 + int(random() % 5);
        drawing.glyphs.append(glyph);
    }

    // The lines are noise over a readable picture; a frame too small for the
    // characters to move in (or with no whole point to draw across) gets none.
    const qint64 wholeWidth = qint64(std::trunc(w));
    const qint64 wholeHeight = qint64(std::trunc(h));
    if (dx > 0 && dy > 0 && wholeWidth > 0 && wholeHeight > 0) {
        for (int i = 0; i < kLineCount; ++i) {
            Line line;
            line.color = randomColor();
            const double x1 = double(random() % quint64(wholeWidth));
            const double y1 = double(random() % quint64(wholeHeight));
            const double x2 = double(random() % quint64(wholeWidth));
            const double y2 = double(random() % quint64(wholeHeight));
            line.from = QPointF(x1, y1);
            line.to = QPointF(x2, y2);
            drawing.lines.append(line);
        }
    }
    return drawing;
}

QImage QNAuthcodeView::render(const Drawing &drawing, const QSize &size, qreal devicePixelRatio)
{
    QImage image(size * devicePixelRatio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    const QRect bounds(QPoint(0, 0), size);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.fillRect(bounds, drawing.background);

    painter.setPen(Qt::black);
    for (const Glyph &glyph : drawing.glyphs) {
        painter.setFont(Fonts::systemFontOfSize(glyph.fontSize));
        const QFontMetricsF metrics(painter.font());
        // The corner is the top of the line box, as a string drawn at a point is.
        painter.drawText(QPointF(glyph.topLeft.x(), glyph.topLeft.y() + metrics.ascent()), glyph.character);
    }

    for (const Line &line : drawing.lines) {
        painter.setPen(QPen(line.color, 1.0));
        painter.drawLine(line.from, line.to);
    }

    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(qn::colorWithHexString(QStringLiteral("c1c1c1")), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(QRectF(bounds).adjusted(0.5, 0.5, -0.5, -0.5));
    return image;
}

void QNAuthcodeView::paintEvent(QPaintEvent *)
{
    if (size().isEmpty())
        return;
    // A paint may cover only a part of the view (an exposed strip while the screen
    // slides in): a picture made anew for it would join another one at its edge, and
    // characters would come out cut or twice. So the picture is made once, drawn into
    // an image, and every paint copies from that image; even the antialiased edges of
    // the lines then match across the strips. A new size needs a new picture, as the
    // characters are placed in cells of the width; a new pixel ratio only a new image.
    if (m_pictureSize != size()) {
        m_lastDrawing = drawRect(QSizeF(size()));
        m_pictureSize = size();
        m_picture = QImage();
    }
    const qreal ratio = devicePixelRatioF();
    if (m_picture.isNull() || m_picture.devicePixelRatio() != ratio)
        m_picture = render(m_lastDrawing, size(), ratio);

    QPainter painter(this);
    painter.drawImage(QPointF(0, 0), m_picture);
    if (hasFocus())
        paintFocusRing(painter, QRectF(rect()), 0);
}

void QNAuthcodeView::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Space
        && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))) {
        if (!event->isAutoRepeat()) {
            getAuthcode();
            Q_EMIT authCodeChanged(m_authCodeStr);
        }
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QNAuthcodeView::mousePressEvent(QMouseEvent *event)
{
    // The tap is the picture's own: the screen's "tap outside the fields hides the
    // keyboard" does not see it.
    event->accept();
    getAuthcode();
    Q_EMIT authCodeChanged(m_authCodeStr);
}

void QNAuthcodeView::mouseReleaseEvent(QMouseEvent *event)
{
    event->accept();
}
