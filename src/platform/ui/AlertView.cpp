/*
 * Shows a centred, fixed-width alert panel over a dimmed overlay. The constructor puts cancel at
 * index 0 (bold) before the other titles, and registers one Button per title with the base
 * overlay. setDestructiveButtonIndex recolours the buttons, and preferredButtonIndex picks where
 * focus starts. layoutContents stacks the title, the message and the buttons (side by side when
 * there are exactly two, otherwise one per row with cancel last) and centres the panel. paintEvent
 * draws the dimming, the rounded panel and hairlines between the buttons.
 */
#include "platform/ui/AlertView.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QPainter>

namespace {
constexpr int kPanelWidth = 270;
constexpr int kButtonHeight = 44;
const QColor kButtonColor(0x00, 0x7a, 0xff);
const QColor kDestructiveButtonColor(0xff, 0x3b, 0x30);
} // namespace

AlertView::AlertView(const QString &title, const QString &message, const QString &cancelButtonTitle,
                     const QStringList &otherButtonTitles, Callback callback)
    : ModalButtonOverlay(std::move(callback)), m_title(title), m_message(message)
{
    setObjectName(QStringLiteral("AlertView"));
    if (!cancelButtonTitle.isEmpty()) {
        m_cancelIndex = 0;
        m_buttonTitles.append(cancelButtonTitle);
    }
    m_buttonTitles.append(otherButtonTitles);

    m_panel = new QWidget(this);
    m_panel->setAutoFillBackground(false);
    m_titleLabel = new Label(title, m_panel);
    QFont tf = m_titleLabel->font();
    tf.setPixelSize(17);
    tf.setBold(true);
    m_titleLabel->setFont(tf);
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel = new Label(message, m_panel);
    QFont mf = m_messageLabel->font();
    mf.setPixelSize(13);
    m_messageLabel->setFont(mf);
    m_messageLabel->setNumberOfLines(0);
    m_messageLabel->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto *b = new Button(m_buttonTitles.at(i), m_panel);
        b->setTitleColor(kButtonColor);
        QFont bf = b->font();
        bf.setPixelSize(17);
        bf.setBold(i == m_cancelIndex);
        b->setTitleFont(bf);
        addButton(b, i);
    }
}

void AlertView::setDestructiveButtonIndex(int index)
{
    // An out-of-range index clears the choice instead of keeping the old one, and every button is
    // recoloured, so a button that was red turns blue again.
    if (index < 0 || index >= m_buttons.size())
        index = -1;
    m_destructiveIndex = index;
    for (int i = 0; i < m_buttons.size(); ++i)
        m_buttons[i]->setTitleColor(i == index ? kDestructiveButtonColor : kButtonColor);
}

int AlertView::preferredButtonIndex() const
{
    // With no cancel title this returns -1, so an unasked alert starts with no preferred button.
    if (m_unasked)
        return m_cancelIndex;
    // Example: cancel, "Delete", "Save" with destructive 1 gives 2. With only cancel and a
    // destructive button, the loop finds nothing and cancel is returned.
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        if (i != m_cancelIndex && i != m_destructiveIndex)
            return i;
    }
    return m_cancelIndex;
}

void AlertView::layoutContents()
{
    // 238 px of text width, leaving 16 px margins on a 270 px panel.
    const int inner = kPanelWidth - 32;
    int y = 20;
    if (!m_title.isEmpty()) {
        const QSize s = m_titleLabel->sizeThatFits(inner);
        m_titleLabel->setGeometry(16, y, inner, s.height());
        // 4 px separate the title from the message.
        y += s.height() + 4;
    }
    m_titleLabel->setVisible(!m_title.isEmpty());
    if (!m_message.isEmpty()) {
        const QSize s = m_messageLabel->sizeThatFits(inner);
        m_messageLabel->setGeometry(16, y, inner, s.height());
        y += s.height();
    }
    m_messageLabel->setVisible(!m_message.isEmpty());
    // 20 px below the text before the buttons, matching the 20 px above the title.
    y += 20;
    // Two buttons sit side by side, cancel on the left; any other count stacks.
    if (m_buttons.size() == 2) {
        m_buttons[0]->setGeometry(0, y, kPanelWidth / 2, kButtonHeight);
        // The right button takes the remainder, so the pair always spans the full panel width,
        // even for an odd width.
        m_buttons[1]->setGeometry(kPanelWidth / 2, y, kPanelWidth - kPanelWidth / 2, kButtonHeight);
        y += kButtonHeight;
    } else {
        // The cancel button goes last when stacked.
        int row = 0;
        for (int i = 0; i < m_buttons.size(); ++i) {
            if (i == m_cancelIndex)
                continue;
            // row counts only the placed buttons, so skipping cancel leaves no empty slot and
            // cancel takes the row after the others.
            m_buttons[i]->setGeometry(0, y + row++ * kButtonHeight, kPanelWidth, kButtonHeight);
        }
        if (m_cancelIndex >= 0)
            m_buttons[m_cancelIndex]->setGeometry(0, y + row++ * kButtonHeight, kPanelWidth, kButtonHeight);
        y += row * kButtonHeight;
    }
    // y is now the panel height; the panel is centred in both directions.
    m_panel->setGeometry((width() - kPanelWidth) / 2, (height() - y) / 2, kPanelWidth, y);
    updateFocusRing();
    update();
}

void AlertView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillRect(rect(), QColor(0, 0, 0, 102));
    const QRect panel = m_panel->geometry();
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(248, 248, 248, 250));
    p.drawRoundedRect(panel, 13, 13);
    p.setPen(QColor(0xdb, 0xdb, 0xdf));
    for (Button *b : std::as_const(m_buttons)) {
        // Button geometry is relative to the panel, so it is moved into overlay coordinates before
        // drawing.
        const QRect r = b->geometry().translated(panel.topLeft());
        p.drawLine(r.topLeft(), r.topRight());
        // Only a button not at the panel's left edge (the right one of a pair) gets a vertical
        // divider.
        if (r.left() > panel.left())
            p.drawLine(r.topLeft(), r.bottomLeft());
    }
}

QList<AlertView *> AlertView::visibleAlerts()
{
    QList<AlertView *> out;
    for (ModalButtonOverlay *overlay : shownOverlays()) {
        if (auto *mine = qobject_cast<AlertView *>(overlay))
            out.append(mine);
    }
    return out;
}
