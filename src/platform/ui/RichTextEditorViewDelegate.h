#pragma once

#include "platform/text/AttributedString.h"

class RichTextEditorView;

// A stretch of the editor's text: `location` counts characters from the start,
// paragraph breaks and embedded images one each (as in AttributedString).
struct TextRange
{
    int location = 0;
    int length = 0;

    bool operator==(const TextRange &) const = default;
};

// What a rich-text editor asks before its text changes. Held weakly.
class RichTextEditorViewDelegate
{
public:
    virtual ~RichTextEditorViewDelegate() = default;

    // Asked before typed text, a deletion (an empty replacement), a paste, an
    // input-method commit or the return key (a replacement of exactly "\n")
    // replaces `range`. Returning false leaves the text as it is.
    virtual bool shouldChangeTextInRange(RichTextEditorView *editorView, TextRange range,
                                         const AttributedString &replacementText)
    {
        (void)editorView;
        (void)range;
        (void)replacementText;
        return true;
    }
};
