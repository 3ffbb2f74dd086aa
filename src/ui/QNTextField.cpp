/*
 * Sets up a borderless white line edit whose blank left margin is a mouse-transparent child widget
 * plus a matching text margin. setPlaceholderColor parses hexadecimal text with colorFromHex and
 * writes the result into the palette's placeholder role.
 */
#include "ui/QNTextField.h"

#include "platform/foundation/Metrics.h"
#include "platform/text/Fonts.h"

QNTextField::QNTextField(QWidget *parent) : QLineEdit(parent)
{
    setFrame(false);
    setClearButtonEnabled(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);
    setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    setLeftWidth(W(10));
}

void QNTextField::setPlaceholders(const QString &placeholders)
{
    m_placeholders = placeholders;
    setPlaceholderText(placeholders);
}

void QNTextField::setPlaceholderColor(const QString &hex)
{
    m_placeholderColor = hex;
    const QColor color = colorFromHex(hex);
    // Unparseable text is still stored as the property, but the palette is left unchanged.
    if (!color.isValid())
        return;
    QPalette pal = palette();
    pal.setColor(QPalette::PlaceholderText, color);
    setPalette(pal);
}

QColor QNTextField::effectivePlaceholderColor() const
{
    return palette().color(QPalette::PlaceholderText);
}

void QNTextField::setFontSize(double size)
{
    m_fontSize = size;
    setFont(Fonts::systemFontOfSize(size));
}

void QNTextField::setLeftWidth(double width)
{
    m_leftWidth = width;
    if (!m_leftView) {
        m_leftView = new QWidget(this);
        m_leftView->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const int w = qMax(0, qRound(width));
    // The height is taken only now and does not follow later resizes.
    m_leftView->setGeometry(0, 0, w, height());
    m_leftView->show();
    setTextMargins(w, 0, 0, 0);
}

QColor QNTextField::colorFromHex(const QString &text)
{
    QString s = text.trimmed();
    if (s.startsWith(QLatin1Char('#')))
        s = s.mid(1);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        s = s.mid(2);
    for (const QChar c : std::as_const(s)) {
        // Every remaining character must be an ASCII hexadecimal digit, or the result is invalid.
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return {};
    }
    auto component = [&](int start, int length) {
        const int v = s.mid(start, length).toInt(nullptr, 16);
        // A single digit is doubled: "a" gives 10 × 17 = 170, the same as "aa".
        return length == 1 ? v * 17 : v;
    };
    switch (s.size()) {
    case 3: return QColor(component(0, 1), component(1, 1), component(2, 1));
    // With four digits, alpha comes first: "8f00" is red with alpha 136.
    case 4: return QColor(component(1, 1), component(2, 1), component(3, 1), component(0, 1));
    case 6: return QColor(component(0, 2), component(2, 2), component(4, 2));
    case 8: return QColor(component(2, 2), component(4, 2), component(6, 2), component(0, 2));
    default: return {};
    }
}
