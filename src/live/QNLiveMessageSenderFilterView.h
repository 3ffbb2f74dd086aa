#pragma once

#include "live/model/QNLiveMessageSenderFilterOption.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <memory>

class QNCheckBox;

// The bar above the feed with one check box per sender option, in a row centred
// on the screen over a hairline along the bottom. It knows nothing of senders:
// every switch of a box goes to its option's callback with the option and the
// box's new state. Each box keeps its option alive; the bar keeps no list of
// options. Other views (the feed's share button) may live in the bar as well.
class QNLiveMessageSenderFilterView : public QWidget
{
    Q_OBJECT
public:
    // Null entries are skipped. The caller sets the frame.
    explicit QNLiveMessageSenderFilterView(const QList<std::shared_ptr<QNLiveMessageSenderFilterOption>> &options,
                                           QWidget *parent = nullptr);
    ~QNLiveMessageSenderFilterView() override;

    // The boxes in the order of the options.
    QList<QNCheckBox *> checkBoxes() const;
    // A box's frame in fractional points (the widget sits on whole points).
    QRectF checkBoxFrame(int index) const;

    QRectF bottomLineFrame() const { return m_bottomLineFrame; }
    QColor bottomLineColor() const { return m_bottomLineColor; }

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<QPointer<QNCheckBox>> m_checkBoxes;
    QList<double> m_checkBoxLefts;
    QRectF m_bottomLineFrame;
    QColor m_bottomLineColor;
};
