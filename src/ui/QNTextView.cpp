#include "ui/QNTextView.h"

#include "platform/text/Fonts.h"

#include <QKeyEvent>
#include <QLabel>

QNTextView::QNTextView(QWidget *parent) : QTextEdit(parent)
{
    setAcceptRichText(false);
    setTabChangesFocus(true);
    setFrameShape(QFrame::NoFrame);
    // A phone's text view scrolls under the finger, the wheel and the caret with no
    // bar of its own; a desktop bar would take the text's room and look foreign.
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, Qt::white);
    setPalette(pal);
    setAutoFillBackground(true);

    m_placeholderLabel = new QLabel(this);
    m_placeholderLabel->setTextFormat(Qt::PlainText);
    m_placeholderLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_placeholderLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    m_placeholderColor = QColor(0xc7, 0xc7, 0xcd);
    setPlaceholderColor(m_placeholderColor);
    setFont(Fonts::systemFontOfSize(15));
    // The connection ends with this view, so nothing observes a destroyed view.
    connect(this, &QTextEdit::textChanged, this, &QNTextView::updatePlaceholder);
    updatePlaceholder();
}

void QNTextView::setPlaceholder(const QString &placeholder)
{
    m_placeholder = placeholder;
    if (m_placeholderLabel)
        m_placeholderLabel->setText(placeholder);
    layoutPlaceholder();
}

void QNTextView::setPlaceholderColor(const QColor &color)
{
    m_placeholderColor = color;
    if (m_placeholderLabel) {
        QPalette pal = m_placeholderLabel->palette();
        pal.setColor(QPalette::WindowText, color);
        m_placeholderLabel->setPalette(pal);
    }
}

void QNTextView::setFont(const QFont &font)
{
    QTextEdit::setFont(font);
    document()->setDefaultFont(font);
    if (m_placeholderLabel)
        m_placeholderLabel->setFont(font);
    layoutPlaceholder();
}

void QNTextView::setText(const QString &text)
{
    setPlainText(text);
    updatePlaceholder();
}

void QNTextView::setAttributedText(const QString &html)
{
    setHtml(html);
    updatePlaceholder();
}

void QNTextView::updatePlaceholder()
{
    if (m_placeholderLabel)
        m_placeholderLabel->setHidden(!document()->isEmpty());
}

void QNTextView::resizeEvent(QResizeEvent *event)
{
    QTextEdit::resizeEvent(event);
    layoutPlaceholder();
}

void QNTextView::keyPressEvent(QKeyEvent *event)
{
    // Where the focus has nowhere to go (or with a modifier that keeps it here), Tab
    // still types nothing.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        event->accept();
        return;
    }
    QTextEdit::keyPressEvent(event);
}

void QNTextView::layoutPlaceholder()
{
    if (!m_placeholderLabel)
        return;
    // One line as wide as its text, 5 points in and 7 points down.
    const QFontMetrics fm(m_placeholderLabel->font());
    m_placeholderLabel->setGeometry(5, 7, fm.horizontalAdvance(m_placeholder), fm.height());
}
