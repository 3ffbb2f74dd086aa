#pragma once

#include "platform/text/TextStyle.h"

// A stretch [start, start + length) of attributed text with one style. An
// attachment is always a run of its own, of length 1.
struct TextRun
{
    int start = 0;
    int length = 0;
    TextStyle style;
    int attachment = -1;   // index into AttributedString::attachments(), or -1

    int end() const { return start + length; }
    bool operator==(const TextRun &) const = default;
};
