/*
 * Shows a sheet of buttons pinned to the bottom of a dimmed overlay. The constructor orders the
 * titles (destructive first, then the others, then cancel) and registers one Button per title with
 * the base overlay under its index. layoutContents stacks the title and the non-cancel rows from
 * the sheet's top, puts the cancel row after a gap, and then sizes the sheet to that total height.
 * paintEvent draws the dimming, the grey sheet and a white band behind the title. A release
 * outside the sheet answers cancel, and visibleSheets keeps only the sheets among the shown
 * overlays.
 */
#include "platform/ui/ActionSheet.h"

#include "platform/ui/Button.h"
#include "platform/ui/Label.h"

#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kRowHeight = 50;
constexpr int kGap = 6;
} // namespace

ActionSheet::ActionSheet(const QString &title, const QString &cancelButtonTitle, const QString &destructiveButtonTitle,
                         const QStringList &otherButtonTitles, Callback callback)
    : ModalButtonOverlay(std::move(callback)), m_title(title)
{
    setObjectName(QStringLiteral("ActionSheet"));
    // The destructive title takes index 0, so the colour test in the button loop below picks out
    // that button.
    if (!destructiveButtonTitle.isEmpty()) {
        m_destructiveIndex = 0;
        m_buttonTitles.append(destructiveButtonTitle);
    }
    m_buttonTitles.append(otherButtonTitles);
    if (!cancelButtonTitle.isEmpty()) {
        // The cancel index is the count before appending, so cancel is always last; with a
        // destructive title and two others it is 3.
        m_cancelIndex = int(m_buttonTitles.size());
        m_buttonTitles.append(cancelButtonTitle);
    }

    m_sheet = new QWidget(this);
    m_titleLabel = new Label(title, m_sheet);
    QFont tf = m_titleLabel->font();
    tf.setPixelSize(13);
    m_titleLabel->setFont(tf);
    m_titleLabel->setTextColor(QColor(0x8f, 0x8f, 0x8f));
    m_titleLabel->setNumberOfLines(0);
    m_titleLabel->setAlignment(Qt::AlignCenter);
    for (int i = 0; i < m_buttonTitles.size(); ++i) {
        auto *b = new Button(m_buttonTitles.at(i), m_sheet);
        b->setTitleColor(i == m_destructiveIndex ? QColor(0xff, 0x3b, 0x30) : QColor(0x00, 0x7a, 0xff));
        QFont bf = b->font();
        bf.setPixelSize(18);
        bf.setBold(i == m_cancelIndex);
        b->setTitleFont(bf);
        b->setBackgroundColor(QColor(Qt::white));
        // Each button is registered under the same index that m_destructiveIndex and m_cancelIndex
        // use.
        addButton(b, i);
    }
}

void ActionSheet::mouseReleaseEvent(QMouseEvent *event)
{
    // A tap on the dimmed area outside the sheet answers "cancel", when there is one.
    if (!m_sheet->geometry().contains(event->position().toPoint()) && m_cancelIndex >= 0)
        tapButtonWithPointer(m_cancelIndex);
}

void ActionSheet::layoutContents()
{
    const int w = width();
    int y = 0;
    if (!m_title.isEmpty()) {
        const QSize s = m_titleLabel->sizeThatFits(w - 32);
        // The title is inset 16 px on each side and 14 px from the top; adding 28 leaves the same
        // 14 px below it, which the white band in paintEvent covers.
        m_titleLabel->setGeometry(16, 14, w - 32, s.height());
        y = s.height() + 28;
    }
    m_titleLabel->setVisible(!m_title.isEmpty());
    for (int i = 0; i < m_buttons.size(); ++i) {
        if (i == m_cancelIndex)
            continue;
        // Rows are one pixel shorter than their step, so a 1 px line of the grey sheet fill shows
        // between them as a separator.
        m_buttons[i]->setGeometry(0, y, w, kRowHeight - 1);
        y += kRowHeight;
    }
    if (m_cancelIndex >= 0) {
        // kGap - 1 plus the pixel left by the last row gives a kGap-high grey gap. For example, a
        // 20 px title gives y = 48, two rows take it to 148, the gap to 153, and cancel ends the
        // sheet at 203.
        y += kGap - 1;
        m_buttons[m_cancelIndex]->setGeometry(0, y, w, kRowHeight);
        y += kRowHeight;
    }
    m_sheet->setGeometry(0, height() - y, w, y);
    updateFocusRing();
    update();
}

void ActionSheet::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    // Alpha 102 of 255 dims the whole window behind the sheet.
    p.fillRect(rect(), QColor(0, 0, 0, 102));
    p.fillRect(m_sheet->geometry(), QColor(0xe8, 0xe8, 0xe8));
    if (!m_title.isEmpty()) {
        QRect titleArea = m_sheet->geometry();
        // The label's geometry is in sheet coordinates, so its bottom plus 14 measured from the
        // sheet top spans the title and both margins.
        titleArea.setHeight(m_titleLabel->geometry().bottom() + 14);
        p.fillRect(titleArea, QColor(Qt::white));
    }
}

QList<ActionSheet *> ActionSheet::visibleSheets()
{
    QList<ActionSheet *> out;
    for (ModalButtonOverlay *overlay : shownOverlays()) {
        if (auto *mine = qobject_cast<ActionSheet *>(overlay))
            out.append(mine);
    }
    return out;
}
