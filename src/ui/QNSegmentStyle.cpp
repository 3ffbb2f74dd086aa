#include "ui/QNSegmentStyle.h"

#include "platform/text/Fonts.h"

QNSegmentStyle::QNSegmentStyle()
    : m_scrollLineColor(153, 102, 51)        // the platform's brown
    , m_coverBackgroundColor(170, 170, 170) // the platform's light grey
    , m_titleFont(Fonts::systemFontOfSize(14))
    , m_normalTitleColor(51, 53, 75)
    , m_selectedTitleColor(255, 0, 121)
{
}
