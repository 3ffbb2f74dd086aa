#include "live/QNLiveMessageSenderFilterView.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Label.h"
#include "ui/QNCheckBox.h"

#include <QPainter>
#include <QResizeEvent>

namespace {

constexpr double kCheckBoxWidth = 58.0;
constexpr double kCheckBoxGap = 18.0;
constexpr double kCheckBoxHeightRatio = 0.9;

} // namespace

QNLiveMessageSenderFilterView::QNLiveMessageSenderFilterView(
    const QList<std::shared_ptr<QNLiveMessageSenderFilterOption>> &options, QWidget *parent)
    : QWidget(parent), m_bottomLineColor(qn::colorWithHexString(QStringLiteral("dddddd")))
{
    for (const std::shared_ptr<QNLiveMessageSenderFilterOption> &option : options) {
        if (!option)
            continue;
        // The box keeps its option for as long as it lives; the bar keeps neither.
        auto senderOptionCheckBoxHandler = [option](QNCheckBox *, bool checked) {
            if (const auto callback = option->valueChangedCallback())
                callback(*option, checked);
        };
        auto *checkBox = new QNCheckBox(option->title(), option->isSelected(), senderOptionCheckBoxHandler, this);
        checkBox->titleLabel()->setFont(qn::pingFangSCOrSystemFontOfSize(W(13)));
        checkBox->titleLabel()->setTextColor(qn::colorWithHexString(QStringLiteral("848484")));
        checkBox->show();
        m_checkBoxes.append(checkBox);
    }

    // The row is centred on the screen, not on the bar, and doesn't wrap: too many
    // boxes run past both edges alike.
    const qsizetype count = m_checkBoxes.size();
    const double boxWidth = W(kCheckBoxWidth);
    const double gap = W(kCheckBoxGap);
    double left = (Device::screenWidth() - double(count) * boxWidth - double(count - 1) * gap) / 2.0;
    for (qsizetype i = 0; i < count; ++i) {
        m_checkBoxLefts.append(left);
        left += boxWidth + gap;
    }
    layoutSubviews();
}

QNLiveMessageSenderFilterView::~QNLiveMessageSenderFilterView() = default;

QList<QNCheckBox *> QNLiveMessageSenderFilterView::checkBoxes() const
{
    QList<QNCheckBox *> boxes;
    for (const QPointer<QNCheckBox> &box : m_checkBoxes) {
        if (box)
            boxes.append(box.data());
    }
    return boxes;
}

QRectF QNLiveMessageSenderFilterView::checkBoxFrame(int index) const
{
    if (index < 0 || index >= m_checkBoxLefts.size())
        return QRectF();
    const double boxHeight = kCheckBoxHeightRatio * height();
    return QRectF(m_checkBoxLefts.at(index), (height() - boxHeight) / 2.0, W(kCheckBoxWidth), boxHeight);
}

void QNLiveMessageSenderFilterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    layoutSubviews();
}

void QNLiveMessageSenderFilterView::layoutSubviews()
{
    const double lineHeight = H(0.5);
    m_bottomLineFrame = QRectF(0, height() - lineHeight, width(), lineHeight);
    for (int i = 0; i < m_checkBoxes.size(); ++i) {
        if (QNCheckBox *box = m_checkBoxes.at(i)) {
            const QRectF frame = checkBoxFrame(i);
            box->setGeometry(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()), qRound(frame.height()));
        }
    }
    update();
}

void QNLiveMessageSenderFilterView::paintEvent(QPaintEvent *)
{
    // Half a point is one device pixel on the phone; on a lower-density screen the line
    // still takes a whole pixel instead of blurring into a grey smear.
    QRectF line = m_bottomLineFrame;
    const double pixel = 1.0 / devicePixelRatioF();
    if (line.height() < pixel)
        line.setTop(line.bottom() - pixel);
    QPainter painter(this);
    painter.fillRect(line, m_bottomLineColor);
}
