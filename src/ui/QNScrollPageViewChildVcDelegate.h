#pragma once

#include <QString>

// Optional for page controllers: told, each time their page is set up for display, which
// title and index they show and whether this is their first showing (since they were made,
// or since the widget let go of them).
class QNScrollPageViewChildVcDelegate
{
public:
    virtual ~QNScrollPageViewChildVcDelegate() = default;
    virtual void setUpWhenViewWillAppearForTitle(const QString &title, int index, bool firstTimeAppear) = 0;
};
