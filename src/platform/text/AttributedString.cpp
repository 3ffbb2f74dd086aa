/*
 * Keeps the text, its runs and its attachments in step. Each append extends m_text and either
 * lengthens the last run or adds one, while an attachment gets a one-character run whose
 * attachment field indexes m_attachments. applyStyle splits runs at the range ends, edits their
 * styles and merges again, so runs stay sorted and gapless for the binary search in runIndexAt.
 */
#include "platform/text/AttributedString.h"

#include <algorithm>

AttributedString::AttributedString(const QString &text, const TextStyle &style)
{
    append(text, style);
}

int AttributedString::runIndexAt(int position) const
{
    if (position < 0 || position >= length())
        return -1;
    // upper_bound finds the first run starting after position; the run before it holds it. E.g.
    // starts 0, 5, 9 and position 7: the bound is index 2, so the result is 1.
    const auto it = std::upper_bound(m_runs.cbegin(), m_runs.cend(), position,
                                     [](int pos, const TextRun &run) { return pos < run.start; });
    return int(it - m_runs.cbegin()) - 1;
}

const TextRun *AttributedString::runAt(int position) const
{
    const int index = runIndexAt(position);
    return index < 0 ? nullptr : &m_runs.at(index);
}

void AttributedString::append(const QString &text, const TextStyle &style)
{
    append(QStringView(text), style);
}

void AttributedString::append(QStringView text, const TextStyle &style)
{
    if (text.isEmpty())
        return;
    // Attachment runs are never lengthened, keeping each U+FFFC in a run of its own.
    if (!m_runs.isEmpty() && m_runs.last().attachment < 0 && m_runs.last().style == style) {
        m_runs.last().length += int(text.size());
    } else {
        m_runs.append(TextRun{length(), int(text.size()), style, -1});
    }
    m_text += text;
}

int AttributedString::appendAttachment(TextAttachment attachment, const TextStyle &style)
{
    attachment.position = length();
    // The link is copied from the style so that applyStyle can keep it in step with the run.
    attachment.link = style.link;
    attachment.linkId = style.linkId;
    m_attachments.append(std::move(attachment));
    const int index = int(m_attachments.size()) - 1;
    m_runs.append(TextRun{length(), 1, style, index});
    m_text += kAttachmentCharacter;
    return index;
}

void AttributedString::chop(int n)
{
    n = std::clamp(n, 0, length());
    const int newLength = length() - n;
    m_text.chop(n);
    // Runs leave from the end and attachment indices rise with position, so each removed
    // attachment is the last one and the remaining indices stay valid.
    while (!m_runs.isEmpty() && m_runs.last().start >= newLength) {
        if (m_runs.last().attachment >= 0)
            m_attachments.removeAt(m_runs.last().attachment);
        m_runs.removeLast();
    }
    if (!m_runs.isEmpty())
        m_runs.last().length = newLength - m_runs.last().start;
}

void AttributedString::clear()
{
    m_text.clear();
    m_runs.clear();
    m_attachments.clear();
}

void AttributedString::splitAt(int position)
{
    const int index = runIndexAt(position);
    // position == length() gives -1, so splitting at the end of the text, like splitting at a
    // run's start, does nothing.
    if (index < 0 || m_runs.at(index).start == position)
        return;
    TextRun tail = m_runs.at(index);
    // E.g. run start 2, length 8, split at 6: the head keeps length 4 and the tail starts at 6
    // with length 4.
    tail.length = tail.end() - position;
    tail.start = position;
    m_runs[index].length = position - m_runs.at(index).start;
    m_runs.insert(index + 1, tail);
}

void AttributedString::mergeRuns()
{
    QList<TextRun> merged;
    merged.reserve(m_runs.size());
    for (const TextRun &run : std::as_const(m_runs)) {
        if (!merged.isEmpty() && run.attachment < 0 && merged.last().attachment < 0
            && merged.last().style == run.style) {
            merged.last().length += run.length;
        } else {
            merged.append(run);
        }
    }
    m_runs = std::move(merged);
}

void AttributedString::applyStyle(int start, int length, const std::function<void(TextStyle &)> &change)
{
    // end is computed before start is clamped: start -3, length 5 on a 10-character text gives end
    // 2 and start 0.
    const int end = std::min(start + std::max(length, 0), this->length());
    start = std::max(start, 0);
    if (start >= end || !change)
        return;
    splitAt(start);
    splitAt(end);
    for (TextRun &run : m_runs) {
        if (run.start >= start && run.end() <= end) {
            change(run.style);
            if (run.attachment >= 0) {
                // Keeps the attachment's link in step with its run's changed style.
                m_attachments[run.attachment].link = run.style.link;
                m_attachments[run.attachment].linkId = run.style.linkId;
            }
        }
    }
    // Rejoins pieces whose styles the change left equal, restoring the merged-runs rule.
    mergeRuns();
}
