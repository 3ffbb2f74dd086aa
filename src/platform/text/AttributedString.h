#pragma once

#include "platform/text/TextAttachment.h"
#include "platform/text/TextRun.h"

#include <QList>
#include <QString>

#include <functional>

// Text with styled runs and embedded objects: what HTMLAttributedStringBuilder
// makes of a message and RichTextLayout lays out.
//
// The runs cover the text without gaps, in order; neighbouring runs with equal
// styles are merged. Paragraphs end with '\n' (none after the last one), a
// line break inside a paragraph is U+2028, and every attachment stands as one
// U+FFFC in a run of its own.
class AttributedString
{
public:
    static constexpr QChar kParagraphSeparator = u'\n';
    static constexpr QChar kLineSeparator = QChar(QChar::LineSeparator);
    static constexpr QChar kAttachmentCharacter = QChar(QChar::ObjectReplacementCharacter);

    AttributedString() = default;
    explicit AttributedString(const QString &text, const TextStyle &style = TextStyle());

    const QString &text() const { return m_text; }
    int length() const { return int(m_text.size()); }
    bool isEmpty() const { return m_text.isEmpty(); }
    const QList<TextRun> &runs() const { return m_runs; }
    const QList<TextAttachment> &attachments() const { return m_attachments; }
    // Mutable access, e.g. to store a loaded image or to size an object.
    TextAttachment &attachment(int index) { return m_attachments[index]; }

    // The run holding `position`, or null outside the text.
    const TextRun *runAt(int position) const;
    int runIndexAt(int position) const;

    void append(const QString &text, const TextStyle &style);
    void append(QStringView text, const TextStyle &style);
    // Appends U+FFFC for the object and returns the attachment's index.
    int appendAttachment(TextAttachment attachment, const TextStyle &style);
    // Removes the last `n` characters (attachments among them go too).
    void chop(int n);
    void clear();

    // Changes the style of every run in [start, start + length), splitting runs
    // at the ends of the range; e.g. one font over the whole text.
    void applyStyle(int start, int length, const std::function<void(TextStyle &)> &change);

    bool operator==(const AttributedString &) const = default;

private:
    void splitAt(int position);
    void mergeRuns();

    QString m_text;
    QList<TextRun> m_runs;
    QList<TextAttachment> m_attachments;
};
