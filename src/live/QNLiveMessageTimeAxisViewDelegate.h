#pragma once

class QNLiveMessageTimeAxisView;
class QNLiveMessageTimeAxisCoordinate;

// Told which moment of the day the reader chose on the time axis. The view holds
// its delegate weakly and calls it unconditionally.
class QNLiveMessageTimeAxisViewDelegate
{
public:
    virtual ~QNLiveMessageTimeAxisViewDelegate() = default;

    virtual void timeAxisView(QNLiveMessageTimeAxisView *timeAxisView,
                              const QNLiveMessageTimeAxisCoordinate &didSelectCoordinate) = 0;
};
