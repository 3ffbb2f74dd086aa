#pragma once

#include "platform/foundation/WeakDelegate.h"
#include "platform/text/AttributedString.h"
#include "platform/text/HTMLAttributedStringOptions.h"
#include "platform/ui/RichTextEditorViewDelegate.h"

#include <QColor>
#include <QMarginsF>
#include <QSet>
#include <QSizeF>
#include <QTextEdit>

class QMimeData;

// An editing view for attributed text in the manner of a phone's rich-text
// editor, on QTextEdit. Its content comes out as attributed text or as an HTML
// fragment (paragraphs as <p>, line breaks as <br>, text escaped, links, bold,
// italic, underline and images; no document wrapper, no style sheet).
//
// Typing, deleting, pasting, input-method commits and the return key ask the
// delegate first. The return key reaches the delegate as a "\n" replacement
// (Shift+Return as a line break, U+2028); with enablesReturnKeyAutomatically()
// it does nothing at all while the editor is empty. Pasted content is taken as
// plain text in the text defaults' look; its line breaks are inserted as
// paragraphs and never count as the return key.
//
// Escape ends editing (resignFirstResponder()); Tab and Shift+Tab move the focus on
// when another widget takes it and otherwise do nothing: they never type.
//
// The view shows whole lines: where its edges would cut a line while another line is
// whole in view, the cut line is left out, and a view that grows starts with a whole
// line where it can. While it is not being edited, every change of its size or of its
// whole text puts the caret's line (the last after a text is set) where scrolling down
// from the top first shows it whole, so that the text comes to rest in the same place
// whatever sizes and texts the view went through.
//
// Focus stands for the phone's first responder: becomeFirstResponder() gives the
// editor the focus, so KeyboardNotifier posts the keyboard's will-show and
// did-show notifications; resignFirstResponder() takes it away (will-hide,
// did-hide).
class RichTextEditorView : public QTextEdit
{
    Q_OBJECT
public:
    enum class ReturnKeyType { Default, Send };
    enum class AutocapitalizationType { None, Words, Sentences, AllCharacters };
    Q_ENUM(ReturnKeyType)
    Q_ENUM(AutocapitalizationType)

    explicit RichTextEditorView(QWidget *parent = nullptr);
    ~RichTextEditorView() override;

    RichTextEditorViewDelegate *delegate() const { return m_delegate.get(); }
    void setDelegate(RichTextEditorViewDelegate *delegate) { m_delegate = delegate; }

    // Content.
    AttributedString attributedText() const;
    // Replaces everything (no delegate question); an empty text clears the editor.
    void setAttributedText(const AttributedString &text);
    // The content as an HTML fragment; empty when the editor is empty.
    QString HTMLString() const;
    // Parsed with the text defaults (HTMLAttributedStringBuilder).
    void setHTMLString(const QString &html);
    QString plainText() const { return toPlainText(); }
    bool isEmpty() const;

    // Padding between the view's edges and its text.
    QMarginsF textContentViewEdgeInsets() const { return m_edgeInsets; }
    void setTextContentViewEdgeInsets(const QMarginsF &insets);
    // Room around the scrolling area (outside the padding).
    QMargins contentInset() const { return m_contentInset; }
    void setContentInset(const QMargins &inset);

    // The look of new text and of the HTML set on the editor. The three
    // shortcuts below read and write the same options.
    HTMLAttributedStringOptions textDefaults() const { return m_textDefaults; }
    void setTextDefaults(const HTMLAttributedStringOptions &defaults);
    QString defaultFontFamily() const { return m_textDefaults.defaultFontFamily; }
    void setDefaultFontFamily(const QString &family);
    double defaultFontSize() const { return m_textDefaults.defaultFontSize; }
    void setDefaultFontSize(double size);
    // Images are shown no larger than this (aspect kept); empty = no limit.
    QSizeF maxImageDisplaySize() const { return m_textDefaults.maximumImageSize; }
    void setMaxImageDisplaySize(const QSizeF &size);

    // Keyboard traits.
    ReturnKeyType returnKeyType() const { return m_returnKeyType; }
    void setReturnKeyType(ReturnKeyType type) { m_returnKeyType = type; }
    bool enablesReturnKeyAutomatically() const { return m_enablesReturnKeyAutomatically; }
    void setEnablesReturnKeyAutomatically(bool enables);
    // Whether the return key (Send) does anything now.
    bool isReturnKeyEnabled() const;
    AutocapitalizationType autocapitalizationType() const { return m_autocapitalization; }
    void setAutocapitalizationType(AutocapitalizationType type) { m_autocapitalization = type; }
    // Recorded for the keyboard; the desktop offers no spell checker.
    bool isSpellCheckingEnabled() const { return m_spellChecking; }
    void setSpellCheckingEnabled(bool enabled) { m_spellChecking = enabled; }

    // Appearance: a filled, optionally rounded background (the radius is capped
    // at half the height, so a large value gives a capsule).
    QColor backgroundColor() const { return m_backgroundColor; }
    void setBackgroundColor(const QColor &color);
    qreal cornerRadius() const { return m_cornerRadius; }
    void setCornerRadius(qreal radius);

    bool becomeFirstResponder();
    bool resignFirstResponder();
    bool isFirstResponder() const { return hasFocus(); }

    // The selection (or the caret, length 0).
    TextRange selectedRange() const;
    void setSelectedRange(TextRange range);

Q_SIGNALS:
    void returnKeyEnabledChanged(bool enabled);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    bool canInsertFromMimeData(const QMimeData *source) const override;
    void insertFromMimeData(const QMimeData *source) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    // The lines of the text in viewport coordinates, in order.
    QList<QRectF> visibleLineRects() const;
    // A view grown over text scrolled to its end (a composer opening over a long kept
    // question) would start with the bottom part of a line: it starts with a whole one
    // instead when the caret's line stays in view.
    void startWithWholeLine();
    // Focused, or the focus widget of a window in the background.
    bool isBeingEdited() const;
    // Scrolls, from the top, as little as shows the caret's line whole.
    void restOnCaretLine();
    bool askDelegate(TextRange range, const QString &replacement);
    bool shouldCapitalizeAt(int position) const;
    void applyTextDefaults();
    void applyEdgeInsets();
    QTextCharFormat typingFormat() const;
    void loadImages();
    void updateReturnKeyEnabled();

    WeakDelegate<RichTextEditorViewDelegate> m_delegate;
    HTMLAttributedStringOptions m_textDefaults;
    QMarginsF m_edgeInsets;
    QMargins m_contentInset;
    ReturnKeyType m_returnKeyType = ReturnKeyType::Default;
    bool m_enablesReturnKeyAutomatically = false;
    bool m_returnKeyEnabled = true;
    AutocapitalizationType m_autocapitalization = AutocapitalizationType::None;
    bool m_spellChecking = false;
    QColor m_backgroundColor = QColor(Qt::white);
    qreal m_cornerRadius = 0;
    // Images whose picture has arrived (the others show a grey box).
    QSet<QString> m_loadedImageNames;
};
