#pragma once

#include <QColor>
#include <QPointer>
#include <QTextEdit>

#include <QLabel>

// A multi-line text view with a placeholder that shows only while the view is empty.
// Tab moves the focus and never types: a phone's keyboard has no tab key, and a tab
// stop would reach the server inside the text.
class QNTextView : public QTextEdit
{
    Q_OBJECT
public:
    explicit QNTextView(QWidget *parent = nullptr);

    QString placeholder() const { return m_placeholder; }
    void setPlaceholder(const QString &placeholder);
    QColor placeholderColor() const { return m_placeholderColor; }
    void setPlaceholderColor(const QColor &color);
    QLabel *placeholderLabel() const { return m_placeholderLabel; }

    // Sets the font of the text and of the placeholder.
    void setFont(const QFont &font);
    // Plain text; setAttributedText takes HTML.
    void setText(const QString &text);
    void setAttributedText(const QString &html);
    QString text() const { return toPlainText(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void updatePlaceholder();
    void layoutPlaceholder();

    QString m_placeholder;
    QColor m_placeholderColor;
    QPointer<QLabel> m_placeholderLabel;
};
