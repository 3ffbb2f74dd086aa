#include "platform/ui/Label.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>
#include <functional>

namespace {

// The runs as the HTML a QLabel draws, each run's font size times `scale` (whole
// pixels, at least one).
QString htmlOf(const AttributedString &text, double scale)
{
    QString html;
    const QString content = text.text();
    for (const TextRun &run : text.runs()) {
        if (run.attachment >= 0)
            continue;
        const TextStyle &style = run.style;
        const double size = scale == 1.0 ? style.fontSize : qMax(1.0, std::round(style.fontSize * scale));
        QString css = QStringLiteral("font-size:%1px; font-weight:%2; font-style:%3; color:%4;")
                          .arg(size)
                          .arg(style.fontWeight)
                          .arg(style.italic ? QStringLiteral("italic") : QStringLiteral("normal"),
                               style.color.name(QColor::HexRgb));
        if (!style.fontFamily.isEmpty())
            css += QStringLiteral(" font-family:'%1';").arg(QString(style.fontFamily).remove(QLatin1Char('\'')).toHtmlEscaped());
        if (style.backgroundColor.isValid())
            css += QStringLiteral(" background-color:%1;").arg(style.backgroundColor.name(QColor::HexRgb));
        QStringList decorations;
        if (style.underline)
            decorations << QStringLiteral("underline");
        if (style.strikeOut)
            decorations << QStringLiteral("line-through");
        if (!decorations.isEmpty())
            css += QStringLiteral(" text-decoration:%1;").arg(decorations.join(QLatin1Char(' ')));
        QString piece = content.mid(run.start, run.length).toHtmlEscaped();
        piece.replace(QLatin1Char('\n'), QStringLiteral("<br>"));
        piece.replace(AttributedString::kLineSeparator, QStringLiteral("<br>"));
        html += QStringLiteral("<span style=\"%1\">%2</span>").arg(css, piece);
    }
    return html;
}

// The largest font size among the runs, in pixels.
double largestRunSize(const AttributedString &text)
{
    double largest = 0;
    for (const TextRun &run : text.runs()) {
        if (run.attachment < 0)
            largest = qMax(largest, run.style.fontSize);
    }
    return largest;
}

// Where a block of `size` stands in `area` by the label's alignment.
QPointF alignedOrigin(const QRect &area, const QSizeF &size, Qt::Alignment alignment)
{
    qreal x = area.left();
    if (alignment & Qt::AlignRight)
        x = area.right() + 1 - size.width();
    else if (alignment & Qt::AlignHCenter)
        x = area.left() + (area.width() - size.width()) / 2;
    qreal y = area.top() + (area.height() - size.height()) / 2;
    if (alignment & Qt::AlignTop)
        y = area.top();
    else if (alignment & Qt::AlignBottom)
        y = area.bottom() + 1 - size.height();
    return QPointF(x, y);
}

// The largest size in [low, high] for which `fits` holds, or `low` when none does.
// Widths grow with the size, so halving finds it in a few layouts.
int largestFitting(int low, int high, const std::function<bool(int)> &fits)
{
    int best = low;
    while (low <= high) {
        const int middle = low + (high - low) / 2;
        if (fits(middle)) {
            best = middle;
            low = middle + 1;
        } else {
            high = middle - 1;
        }
    }
    return best;
}

} // namespace

Label::Label(QWidget *parent) : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    // QLabel lets the mouse reach the links of rich text, and so takes the release of
    // every press on it while passing the press on: a row or a button under the label
    // would see a press that never ends. Links here are never followed.
    setTextInteractionFlags(Qt::NoTextInteraction);
    applyPalette();
}

Label::Label(const QString &text, QWidget *parent) : Label(parent)
{
    setText(text);
}

Label::~Label() = default;

void Label::setTextColor(const QColor &color)
{
    m_textColor = color.isValid() ? color : QColor(Qt::black);
    m_coloursSet = true;
    applyPalette();
}

void Label::setBackgroundColor(const QColor &color)
{
    m_backgroundColor = color;
    m_coloursSet = true;
    setAutoFillBackground(color.isValid() && color.alpha() > 0);
    applyPalette();
}

void Label::setNumberOfLines(int lines)
{
    m_numberOfLines = qMax(0, lines);
    setWordWrap(m_numberOfLines != 1);
}

void Label::setAdjustsFontSizeToFitWidth(bool adjusts)
{
    if (m_adjustsFontSizeToFitWidth == adjusts)
        return;
    m_adjustsFontSizeToFitWidth = adjusts;
    update();
}

void Label::setMinimumScaleFactor(double factor)
{
    m_minimumScaleFactor = qBound(0.0, factor, 1.0);
    update();
}

void Label::setTextAlignment(Qt::Alignment a)
{
    setAlignment(a);
}

void Label::setAttributedText(const QString &html)
{
    setTextFormat(Qt::RichText);
    QLabel::setText(html);
    m_attributedText = AttributedString();
}

void Label::setAttributedText(const AttributedString &text)
{
    setTextFormat(Qt::RichText);
    QLabel::setText(htmlOf(text, 1.0));
    m_attributedText = text;
}

void Label::setText(const QString &text)
{
    // Server text must never be taken for markup.
    setTextFormat(Qt::PlainText);
    QLabel::setText(text);
    m_attributedText = AttributedString();
}

QSize Label::sizeThatFits(int maxWidth) const
{
    const QString t = text();
    if (t.isEmpty())
        return QSize(0, 0);
    const QFontMetrics fm(font());
    if (textFormat() == Qt::RichText) {
        QTextDocument doc;
        doc.setDefaultFont(font());
        doc.setDocumentMargin(0);
        doc.setHtml(t);
        if (m_numberOfLines != 1 && maxWidth > 0)
            doc.setTextWidth(maxWidth);
        return doc.size().toSize();
    }
    if (m_numberOfLines == 1) {
        const QString oneLine = QString(t).replace(QLatin1Char('\n'), QLatin1Char(' '));
        return QSize(fm.horizontalAdvance(oneLine), fm.height());
    }
    const int width = maxWidth > 0 ? maxWidth : 16384;
    QRect r = fm.boundingRect(QRect(0, 0, width, 100000), Qt::TextWordWrap, t);
    int height = r.height();
    if (m_numberOfLines > 0)
        height = qMin(height, m_numberOfLines * fm.lineSpacing());
    return QSize(r.width(), height);
}

void Label::sizeToFit()
{
    resize(sizeThatFits(m_numberOfLines == 1 ? 0 : width()));
}

void Label::changeEvent(QEvent *event)
{
    QLabel::changeEvent(event);
    // A style sheet on an ancestor re-polishes the label with the palette it saw
    // first; the colours set since must survive that. Labels whose colours were
    // never set keep whatever palette they are given.
    if (m_coloursSet && (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange)) {
        const QPalette pal = palette();
        if (pal.color(QPalette::WindowText) != m_textColor
            || (m_backgroundColor.isValid() && pal.color(QPalette::Window) != m_backgroundColor))
            applyPalette();
    }
}

void Label::paintEvent(QPaintEvent *event)
{
    const QString t = text();
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    if (m_adjustsFontSizeToFitWidth && m_numberOfLines == 1 && !t.isEmpty() && paintShrunkToFit(area))
        return;
    if (textFormat() != Qt::PlainText || t.isEmpty()) {
        QLabel::paintEvent(event);
        return;
    }
    const QFontMetrics metrics(font());
    const QString shown = m_numberOfLines == 1 && !t.contains(QLatin1Char('\n'))
                              ? (metrics.horizontalAdvance(t) <= area.width()
                                     ? t
                                     : metrics.elidedText(t, Qt::ElideRight, area.width()))
                              : wrappedText(t, area, metrics);
    if (shown == t) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    drawFrame(&painter);
    style()->drawItemText(&painter, area, QStyle::visualAlignment(layoutDirection(), alignment()), palette(),
                          isEnabled(), shown, foregroundRole());
}

struct Label::ShrunkFit {
    // What it was worked out for.
    QString text;
    Qt::TextFormat format = Qt::PlainText;
    int width = -1;
    QFont font;
    double minimumScale = -1;
    // False: the text is drawn the ordinary way (it fits as it is, or cannot shrink).
    bool shrinks = false;
    // Plain text: the font it is drawn in and what is drawn.
    QFont plainFont;
    QString plainShown;
    // Styled runs: laid out as they are drawn.
    std::unique_ptr<QTextDocument> document;
};

const Label::ShrunkFit &Label::shrunkFit(int width)
{
    const QString t = text();
    ShrunkFit *fit = m_shrunkFit.get();
    if (fit && fit->width == width && fit->format == textFormat() && fit->minimumScale == m_minimumScaleFactor
        && fit->font == font() && fit->text == t)
        return *fit;
    if (!fit) {
        m_shrunkFit = std::make_unique<ShrunkFit>();
        fit = m_shrunkFit.get();
    }
    fit->text = t;
    fit->format = textFormat();
    fit->width = width;
    fit->font = font();
    fit->minimumScale = m_minimumScaleFactor;
    fit->shrinks = false;
    fit->plainFont = QFont();
    fit->plainShown.clear();
    fit->document.reset();
    ++m_shrinkFitsComputed;
    if (textFormat() == Qt::PlainText)
        fitPlainText(*fit, width);
    else
        fitStyledText(*fit, width);
    return *fit;
}

void Label::fitPlainText(ShrunkFit &fit, int width) const
{
    const QString t = text();
    if (t.contains(QLatin1Char('\n')) || QFontMetrics(font()).horizontalAdvance(t) <= width)
        return;
    const int full = QFontInfo(font()).pixelSize();
    const int floor = qMax(1, int(std::ceil(full * m_minimumScaleFactor - 1e-9)));
    if (full - 1 < floor)
        return;
    QFont shrunk = font();
    const int pixels = largestFitting(floor, full - 1, [&](int size) {
        shrunk.setPixelSize(size);
        return QFontMetrics(shrunk).horizontalAdvance(t) <= width;
    });
    shrunk.setPixelSize(pixels);
    const QFontMetrics metrics(shrunk);
    fit.shrinks = true;
    fit.plainFont = shrunk;
    fit.plainShown = metrics.horizontalAdvance(t) <= width ? t : metrics.elidedText(t, Qt::ElideRight, width);
}

void Label::fitStyledText(ShrunkFit &fit, int width) const
{
    // Every run shrinks by the same factor, stepping the largest by pixels.
    if (m_attributedText.isEmpty() || text().contains(QStringLiteral("<br>")))
        return;
    const double largest = largestRunSize(m_attributedText);
    if (largest <= 1)
        return;
    auto document = std::make_unique<QTextDocument>();
    document->setDefaultFont(font());
    document->setDocumentMargin(0);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    document->setDefaultTextOption(option);
    const auto fits = [&](const AttributedString &runs, double scale) {
        document->setHtml(htmlOf(runs, scale));
        return document->idealWidth() <= width;
    };
    if (fits(m_attributedText, 1.0))
        return;
    const int full = int(std::round(largest));
    const int floor = qMax(1, int(std::ceil(largest * m_minimumScaleFactor - 1e-9)));
    double scale = 1.0;
    if (full - 1 >= floor)
        scale = largestFitting(floor, full - 1, [&](int pixels) { return fits(m_attributedText, pixels / largest); })
            / largest;
    AttributedString shown = m_attributedText;
    if (!fits(shown, scale)) {
        // Too wide even at the floor: cut where the rest fits with "…" after it, as
        // plain text is, the "…" in the style of the last character kept.
        const auto cutAt = [&](int keep) {
            AttributedString cut = m_attributedText;
            cut.chop(cut.length() - keep);
            const TextRun *last = m_attributedText.runAt(qMax(0, keep - 1));
            cut.append(QString(QChar(0x2026)), last ? last->style : m_attributedText.runs().first().style);
            return cut;
        };
        int keep = largestFitting(0, m_attributedText.length() - 1, [&](int n) { return fits(cutAt(n), scale); });
        if (keep > 0 && m_attributedText.text().at(keep - 1).isHighSurrogate())
            --keep;
        shown = cutAt(keep);
    }
    document->setHtml(htmlOf(shown, scale));
    fit.shrinks = true;
    fit.document = std::move(document);
}

bool Label::paintShrunkToFit(const QRect &area)
{
    if (area.width() <= 0)
        return false;
    const ShrunkFit &fit = shrunkFit(area.width());
    if (!fit.shrinks)
        return false;
    QPainter painter(this);
    drawFrame(&painter);
    const Qt::Alignment aligned = QStyle::visualAlignment(layoutDirection(), alignment());
    if (fit.document) {
        const QSizeF size(fit.document->idealWidth(), fit.document->size().height());
        painter.setClipRect(area);
        painter.translate(alignedOrigin(area, size, aligned));
        fit.document->drawContents(&painter);
    } else {
        painter.setFont(fit.plainFont);
        style()->drawItemText(&painter, area, aligned, palette(), isEnabled(), fit.plainShown, foregroundRole());
    }
    return true;
}

QString Label::wrappedText(const QString &t, const QRect &area, const QFontMetrics &metrics) const
{
    if (m_numberOfLines == 1 || area.width() <= 0)
        return t;
    // Text that fits by the measure sizeThatFits() takes is drawn as it always was.
    const QRect needed = metrics.boundingRect(QRect(0, 0, area.width(), 1 << 20), Qt::TextWordWrap, t);
    const int lineSpacing = qMax(1, metrics.lineSpacing());
    const bool withinLimit = m_numberOfLines == 0 || needed.height() <= m_numberOfLines * lineSpacing + metrics.descent();
    if (needed.width() <= area.width() && needed.height() <= area.height() && withinLimit)
        return t;

    // It does not: the lines as the text wraps at the label's width (a word too long
    // for a line is broken), with the heights of the fonts that draw them (Chinese
    // comes from a fallback font, taller than the label's own).
    const QString flat = QString(t).replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(flat, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QList<QTextLine> lines;
    qreal y = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(area.width());
        line.setPosition(QPointF(0, y));
        y += line.height();
        lines << line;
    }
    layout.endLayout();

    int room = 0;
    while (room < lines.size() && lines.at(room).y() + lines.at(room).height() <= area.height() + 0.5)
        ++room;
    room = qMax(1, m_numberOfLines > 0 ? qMin(room, m_numberOfLines) : room);
    room = qMin(room, int(lines.size()));

    // As a phone's label does: the lines that have room, the last of them ending in
    // "…" when text follows it.
    QStringList shown;
    for (int i = 0; i < room; ++i) {
        const QTextLine &line = lines.at(i);
        const QString own = flat.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator).trimmed();
        if (i < room - 1 || i == lines.size() - 1) {
            shown << own;
            continue;
        }
        const QString rest = flat.mid(line.textStart()).replace(QChar::LineSeparator, QLatin1Char(' ')).trimmed();
        QString last = metrics.elidedText(rest, Qt::ElideRight, area.width());
        // The rest fits on the line only because a line break of the text ended it
        // there: what follows the break is left out all the same.
        if (last == rest)
            last = metrics.elidedText(own + QChar(0x2026), Qt::ElideRight, area.width());
        shown << last;
    }
    return shown.join(QLatin1Char('\n'));
}

void Label::applyPalette()
{
    QPalette pal = palette();
    pal.setColor(QPalette::WindowText, m_textColor);
    pal.setColor(QPalette::Text, m_textColor);
    if (m_backgroundColor.isValid())
        pal.setColor(QPalette::Window, m_backgroundColor);
    setPalette(pal);
}
