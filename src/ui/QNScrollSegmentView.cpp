/*
 * Draws the segment title bar: a horizontally scrollable row of title labels, either spread evenly
 * across the width or laid out by text width, with an optional underline, faint hairline, cover
 * box and extra button. Construction builds the scroll view, then the labels, then their layout
 * and markers; a full rebuild repeats those steps. Selecting a title from a tap or from code
 * repaints and optionally animates labels and markers, then calls back with the index and scrolls
 * the title into view. Page swipes instead call adjustUIWithProgress, which blends colours, scales
 * and marker frames between two titles frame by frame.
 */
#include "ui/QNScrollSegmentView.h"

#include "core/foundation/ColorHelpers.h"
#include "platform/foundation/Device.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "ui/QNCustomLabel.h"
#include "ui/QNSegmentStyle.h"

#include <QFontMetricsF>
#include <QGraphicsDropShadowEffect>
#include <QVariantAnimation>

#include <cmath>

namespace {

// Edges rounded to whole pixels, so neighbours that meet at a fractional edge neither overlap nor gap.
QRect roundedFrame(const QRectF &frame)
{
    // The right edge given to QRect is inclusive, hence the minus one: x 10.4 with width 20.2 ends
    // at 30.6, so the rect covers pixels 10 to 30 and a neighbour starting at 30.6 begins at pixel
    // 31.
    return QRect(QPoint(qRound(frame.left()), qRound(frame.top())),
                 QPoint(qRound(frame.right()) - 1, qRound(frame.bottom()) - 1));
}

// Shared by every bar in the process; only the selection animation reads it.
bool g_animationsEnabled = true;

QWidget *makeMarker(QWidget *parent, const QColor &color, double cornerRadius = 0)
{
    auto *marker = new QWidget(parent);
    marker->setAttribute(Qt::WA_StyledBackground, true);
    // Markers let clicks through, so a tap on a title under the line or cover still reaches its
    // label.
    marker->setAttribute(Qt::WA_TransparentForMouseEvents, true);
    marker->setStyleSheet(QStringLiteral("background-color: %1; border-radius: %2px;")
                              .arg(color.name(QColor::HexArgb))
                              .arg(cornerRadius));
    marker->show();
    return marker;
}

// Whole pixels for a fractional frame, never thinner than one: a hairline of half a point still shows.
QRect pixelRect(const QRectF &frame)
{
    const int left = qRound(frame.left());
    const int top = qRound(frame.top());
    // Example: left 10.2 and width 0.2 round to left 10 and right 10, and the floor makes the rect
    // one pixel wide.
    const int width = qMax(1, qRound(frame.right()) - left);
    const int height = qMax(1, qRound(frame.bottom()) - top);
    return QRect(left, top, width, height);
}

// Linear interpolation of each value: progress 0 gives a, 1 gives b, 0.5 the midpoint.
QRectF blend(const QRectF &a, const QRectF &b, double progress)
{
    return QRectF(a.x() + (b.x() - a.x()) * progress, a.y() + (b.y() - a.y()) * progress,
                  a.width() + (b.width() - a.width()) * progress, a.height() + (b.height() - a.height()) * progress);
}

} // namespace

QNScrollSegmentView::QNScrollSegmentView(const QRectF &frame, std::shared_ptr<QNSegmentStyle> segmentStyle,
                                         const QStringList &titles, TitleButtonOnClick titleDidClick,
                                         QWidget *parent)
    : QWidget(parent)
    , m_segmentStyle(segmentStyle ? std::move(segmentStyle) : std::make_shared<QNSegmentStyle>())
    , m_titles(titles)
    , m_titleButtonOnClick(std::move(titleDidClick))
    , m_currentWidth(frame.width())
{
    setGeometry(roundedFrame(frame));
    setAttribute(Qt::WA_StyledBackground, true);
    // This writes into the shared style object, so the page view holding the same style sees the
    // changed flag; with scrolling titles the caller's scale setting stands.
    if (!m_segmentStyle->isScrollTitle()) {
        // Equal-width titles are marked by a cover or a line; without either they scale instead.
        m_segmentStyle->setScaleTitle(m_segmentStyle->isShowCover() ? false : !m_segmentStyle->isShowLine());
    }
    // Order matters: the labels are parented to the scroll view's content view, and the layout
    // places the markers against the labels' frames.
    buildScrollViewAndExtraButton();
    buildTitles();
    layoutTitles();
}

QNScrollSegmentView::~QNScrollSegmentView()
{
    // Stopping disconnects the running animation first, so none of its frame or finish handlers
    // reach this object afterwards.
    stopSelectionAnimation();
}

void QNScrollSegmentView::setAnimationsEnabled(bool enabled)
{
    g_animationsEnabled = enabled;
}

bool QNScrollSegmentView::animationsEnabled()
{
    return g_animationsEnabled;
}

QList<QNCustomLabel *> QNScrollSegmentView::titleLabels() const
{
    QList<QNCustomLabel *> labels;
    for (const auto &label : m_titleLabels)
        labels << label.data();
    return labels;
}

QNCustomLabel *QNScrollSegmentView::labelAt(int index) const
{
    return isTitleIndex(index) ? m_titleLabels.at(index).data() : nullptr;
}

void QNScrollSegmentView::buildScrollViewAndExtraButton()
{
    const QNSegmentStyle &style = *m_segmentStyle;
    m_height = style.segmentHeight();
    // With the extra button the scrollable part ends where the button begins.
    const double visibleWidth = m_currentWidth - (style.isShowExtraButton() ? kExtraButtonWidth : 0);
    auto *scrollView = new ScrollView(this);
    scrollView->setGeometry(roundedFrame(QRectF(0, 0, visibleWidth, m_height)));
    scrollView->setBounces(style.isSegmentViewBounces());
    scrollView->show();
    m_scrollView = scrollView;

    if (style.isShowExtraButton()) {
        auto *button = new Button(this);
        button->setGeometry(roundedFrame(QRectF(visibleWidth, 5, kExtraButtonWidth, m_height - 10)));
        button->setBackgroundColor(Qt::white);
        // The white shadow falls 5 to the left, over the titles next to the button.
        auto *shadow = new QGraphicsDropShadowEffect(button);
        shadow->setColor(Qt::white);
        shadow->setOffset(-5, 0);
        shadow->setBlurRadius(6);
        button->setGraphicsEffect(shadow);
        button->setImage(Images::named(style.extraButtonBackgroundImageName()));
        connect(button, &Button::touchUpInside, this, [this, button] {
            if (m_extraButtonOnClickBlock)
                m_extraButtonOnClickBlock(button);
        });
        // Raised so it stays above the scroll view, which shares the same area.
        button->raise();
        button->show();
        m_extraButton = button;
    }
}

void QNScrollSegmentView::buildTitles()
{
    const QNSegmentStyle &style = *m_segmentStyle;
    const QFontMetricsF metrics(style.titleFont());
    for (int i = 0; i < m_titles.size(); ++i) {
        auto *label = new QNCustomLabel(m_scrollView->contentView());
        label->setText(m_titles.at(i));
        label->setTextColor(style.normalTitleColor());
        label->setFont(style.titleFont());
        label->setTextAlignment(Qt::AlignCenter);
        auto *tap = new TapGestureRecognizer(label, label);
        // The index is looked up at tap time, so it follows the label's position after a rebuild;
        // a label no longer listed gives -1, which titleTapped ignores.
        tap->addTarget(this, [this, label](GestureRecognizer *recognizer) {
            if (recognizer->state() == GestureRecognizer::State::Ended)
                titleTapped(m_titleLabels.indexOf(label));
        });
        label->show();
        // Widths use the style font at scale 1; the scrolled layout and the adjusted line widths
        // depend on them.
        m_titleWidths << metrics.horizontalAdvance(m_titles.at(i));
        m_titleLabels << label;
    }
}

void QNScrollSegmentView::layoutTitles()
{
    const QNSegmentStyle &style = *m_segmentStyle;
    const int n = int(m_titleLabels.size());
    // Height example: a 44-high bar with a 2-high line and a hairline gives labels 41 high.
    const double labelHeight =
        m_height - style.scrollLineHeight() - (style.isShowUnselectedLine() ? 1 : 0); // the line's room stays
    const double scrollWidth = m_scrollView->width();
    if (!style.isScrollTitle()) {
        // Equal widths use the bar's full width, even when the extra button narrows the scroll
        // view: 375 over 3 titles gives 125 each.
        const double each = n > 0 ? m_currentWidth / n : 0;
        for (int i = 0; i < n; ++i)
            m_titleLabels.at(i)->setBounds(QRectF(each * i, 0, each, labelHeight));
        // With content width 0, adjustTitleOffSetToCurrentIndex clamps every offset to 0.
        m_scrollView->setContentSize(QSizeF(0, m_height));
    } else {
        // Widths 40 and 60 with margin 10 in a 200-wide view: total 120, spare 40 per title, first
        // x 30, second x 120, right 180, content width 200.
        double total = 0;
        for (double w : std::as_const(m_titleWidths))
            total += w + style.titleMargin();
        const double spare = (total < scrollWidth && n > 0) ? (scrollWidth - total) / n : 0;
        double x = style.titleMargin() + spare / 2;
        double right = 0;
        for (int i = 0; i < n; ++i) {
            m_titleLabels.at(i)->setBounds(QRectF(x, 0, m_titleWidths.at(i), labelHeight));
            right = x + m_titleWidths.at(i);
            x = right + spare + style.titleMargin();
        }
        // Height: the row's own, so the titles are not clipped; it never scrolls vertically.
        m_scrollView->setContentSize(QSizeF(right + 20, m_height));
    }
    // A fresh layout always paints the first title as selected; callers that keep another
    // selection repaint it afterwards.
    if (QNCustomLabel *first = labelAt(0)) {
        first->setTextColor(style.selectedTitleColor());
        if (style.isScaleTitle())
            first->setCurrentTransformSx(style.titleBigScale());
    }
    buildMarkers();
}

void QNScrollSegmentView::buildMarkers()
{
    const QNSegmentStyle &style = *m_segmentStyle;
    QWidget *row = m_scrollView->contentView();
    // Each marker is made only once; a rebuild deletes them first so they are made again. The
    // cover goes below the labels so the text stays on top, and the line above both.
    if (style.isShowCover() && !m_coverLayer) {
        m_coverLayer = makeMarker(row, style.coverBackgroundColor(), style.coverCornerRadius());
        m_coverLayer->lower();
    }
    if (style.isShowUnselectedLine() && !m_unselectedScrollLine)
        m_unselectedScrollLine = makeMarker(row, qn::colorWithHexString(QStringLiteral("dddddd")));
    if (style.isShowLine() && !m_scrollLine)
        m_scrollLine = makeMarker(row, style.scrollLineColor());
    if (m_scrollLine)
        m_scrollLine->raise();

    QNCustomLabel *first = labelAt(0);
    // With no titles the markers exist but get no frame.
    if (!first)
        return;
    if (m_scrollLine)
        setLineFrame(lineFrameForTitle(0));
    if (m_unselectedScrollLine) {
        // Thickness follows the screen height: a 667-high screen gives 0.5, which pixelRect turns
        // into one pixel.
        const double thickness = Device::screenHeight() / 1334.0;
        const double x = m_scrollLine ? m_lineFrame.x() : first->frame().x();
        // It starts under the first selection marker and runs one screen width to the right.
        m_hairlineFrame = QRectF(x, m_height - thickness, Device::screenWidth(), thickness);
        m_unselectedScrollLine->setGeometry(pixelRect(m_hairlineFrame));
    }
    if (m_coverLayer) {
        QRectF cover = coverFrameForTitle(0);
        setCoverFrame(cover);
    }
}

QRectF QNScrollSegmentView::lineFrameForTitle(int index) const
{
    const QNSegmentStyle &style = *m_segmentStyle;
    // Uses the label's displayed frame, so a scaled title gives a wider line.
    const QRectF label = labelAt(index) ? labelAt(index)->frame() : QRectF();
    double x = label.x();
    double width = label.width();
    // Equal-width titles with adjusting on: the line is text width plus 10, centred in the label;
    // a label from 0 to 125 with text 40 gives x 37.5, width 50.
    if (!style.isScrollTitle() && style.isAdjustCoverOrLineWidth() && index < m_titleWidths.size()) {
        width = m_titleWidths.at(index) + 10;
        x = label.x() + (label.width() - width) / 2;
    }
    return QRectF(x, m_height - style.scrollLineHeight(), width, style.scrollLineHeight());
}

QRectF QNScrollSegmentView::coverFrameForTitle(int index) const
{
    const QNSegmentStyle &style = *m_segmentStyle;
    const QRectF label = labelAt(index) ? labelAt(index)->frame() : QRectF();
    const double y = (m_height - style.coverHeight()) / 2;
    // Scrolled titles get a cover 5 wider on each side than the label; otherwise the cover follows
    // the line's x and width. Both are vertically centred.
    if (style.isScrollTitle())
        return QRectF(label.x() - 5, y, label.width() + 10, style.coverHeight());
    const QRectF line = lineFrameForTitle(index);
    return QRectF(line.x(), y, line.width(), style.coverHeight());
}

void QNScrollSegmentView::setLineFrame(const QRectF &frame)
{
    // The fractional frame is kept as the start of later blends and animations, while the widget
    // gets whole pixels.
    m_lineFrame = frame;
    if (m_scrollLine)
        m_scrollLine->setGeometry(pixelRect(frame));
}

void QNScrollSegmentView::setCoverFrame(const QRectF &frame)
{
    m_coverFrame = frame;
    if (m_coverLayer)
        m_coverLayer->setGeometry(pixelRect(frame));
}

// From code: animates only if asked; an index naming no title changes nothing.
void QNScrollSegmentView::setSelectedIndex(int index, bool animated)
{
    if (!isTitleIndex(index))
        return;
    m_currentIndex = index;
    adjustUIWhenButtonOnClick(animated);
}

// A tap always asks for animation, which still depends on the process-wide switch.
void QNScrollSegmentView::titleTapped(int index)
{
    if (!isTitleIndex(index))
        return;
    m_currentIndex = index;
    adjustUIWhenButtonOnClick(true);
}

void QNScrollSegmentView::stopSelectionAnimation()
{
    // The pointer is cleared and the handlers disconnected before stopping, so the finish handler
    // cannot apply the end frame or scroll; the object is deleted later rather than inside its own
    // signal.
    if (QVariantAnimation *animation = m_selectionAnimation) {
        m_selectionAnimation = nullptr;
        animation->disconnect(this);
        animation->stop();
        animation->deleteLater();
    }
}

void QNScrollSegmentView::adjustUIWhenButtonOnClick(bool animated)
{
    // Selecting the title already selected does nothing, not even the callback.
    if (m_currentIndex == m_oldIndex)
        return;
    QNCustomLabel *newLabel = labelAt(m_currentIndex);
    if (!newLabel)
        return;
    // A running animation stops where it stands; the new one starts from the current scales and
    // marker frames.
    stopSelectionAnimation();
    const QNSegmentStyle &style = *m_segmentStyle;
    // The previously selected index may name no title any more (a rebuild with fewer titles): nothing to unpaint.
    QPointer<QNCustomLabel> oldLabel = labelAt(m_oldIndex);
    if (oldLabel)
        oldLabel->setTextColor(style.normalTitleColor());
    newLabel->setTextColor(style.selectedTitleColor());

    const int target = m_currentIndex;
    const double oldScaleFrom = oldLabel ? oldLabel->currentTransformSx() : 1.0;
    const double newScaleFrom = newLabel->currentTransformSx();
    const bool scale = style.isScaleTitle();
    const double big = style.titleBigScale();
    const QRectF lineFrom = m_lineFrame;
    const QRectF coverFrom = m_coverFrame;
    // Guarded pointers: a label deleted by a rebuild during the animation is then skipped.
    QPointer<QNCustomLabel> newTarget = newLabel;
    // Frames of the new title's markers once both labels have their final scale.
    auto finalFrames = [this, oldLabel, newTarget, scale, big, target]() {
        if (scale) {
            if (oldLabel)
                oldLabel->setCurrentTransformSx(1.0);
            if (newTarget)
                newTarget->setCurrentTransformSx(big);
        }
        return std::make_pair(lineFrameForTitle(target), coverFrameForTitle(target));
    };
    // finalFrames leaves both labels at their final scale; the scales saved before it are what
    // apply(0) restores.
    const double oldScaleNow = oldScaleFrom;
    const double newScaleNow = newScaleFrom;
    // Named copies, not structured bindings: clang before 16 cannot capture those.
    const auto frames = finalFrames();
    const QRectF lineTo = frames.first;
    const QRectF coverTo = frames.second;
    // Example: line x from 0 to 125 at t 0.4 gives x 50; the y and height of the line and of the
    // cover stay as they started.
    auto apply = [this, oldLabel, newTarget, scale, big, oldScaleNow, newScaleNow, lineFrom, lineTo, coverFrom,
                  coverTo](double t) {
        if (scale) {
            if (oldLabel)
                oldLabel->setCurrentTransformSx(oldScaleNow + (1.0 - oldScaleNow) * t);
            if (newTarget)
                newTarget->setCurrentTransformSx(newScaleNow + (big - newScaleNow) * t);
        }
        if (m_scrollLine)
            setLineFrame(QRectF(lineFrom.x() + (lineTo.x() - lineFrom.x()) * t, lineFrom.y(),
                                lineFrom.width() + (lineTo.width() - lineFrom.width()) * t, lineFrom.height()));
        if (m_coverLayer)
            setCoverFrame(QRectF(coverFrom.x() + (coverTo.x() - coverFrom.x()) * t, coverFrom.y(),
                                 coverFrom.width() + (coverTo.width() - coverFrom.width()) * t, coverFrom.height()));
    };

    const bool runAnimation = animated && g_animationsEnabled;
    if (runAnimation) {
        // Paints the start state at once, undoing the final scales set while measuring.
        apply(0.0);
        auto *animation = new QVariantAnimation(this);
        animation->setStartValue(0.0);
        animation->setEndValue(1.0);
        animation->setDuration(kSelectionAnimationMilliseconds);
        connect(animation, &QVariantAnimation::valueChanged, this, [apply](const QVariant &v) { apply(v.toDouble()); });
        // The last frame is applied exactly at 1 before the title is scrolled into view.
        connect(animation, &QAbstractAnimation::finished, this, [this, animation, apply, target] {
            m_selectionAnimation = nullptr;
            animation->deleteLater();
            apply(1.0);
            adjustTitleOffSetToCurrentIndex(target);
        });
        m_selectionAnimation = animation;
        animation->start();
    } else {
        apply(1.0);
    }

    // Recorded before the callback, so a selection made from inside it compares against this
    // index.
    m_oldIndex = m_currentIndex;
    // The callback may destroy this bar; the guard then skips the scroll.
    QPointer<QNScrollSegmentView> self(this);
    if (m_titleButtonOnClick)
        m_titleButtonOnClick(newLabel, m_currentIndex);
    // Without animation the move is complete already; the title comes into view after the callback,
    // as after an animation that ends later.
    if (self && !runAnimation)
        adjustTitleOffSetToCurrentIndex(target);
}

void QNScrollSegmentView::adjustUIWithProgress(double progress, int oldIndex, int currentIndex)
{
    // The neighbour of the only page (-1) or an index left over from more titles names no title:
    // the update then rests fully on the title that exists (blending a title with itself would
    // paint it half unselected).
    if (!isTitleIndex(oldIndex) && !isTitleIndex(currentIndex))
        return;
    if (!isTitleIndex(currentIndex)) {
        currentIndex = oldIndex;
        progress = 1.0;
    } else if (!isTitleIndex(oldIndex)) {
        oldIndex = currentIndex;
        progress = 1.0;
    }
    // Resting on one title (pages report moves from a page to itself while settling) is
    // that title fully selected, whatever the progress.
    if (oldIndex == currentIndex)
        progress = 1.0;
    // Example: old 0, current 1, progress 0.25 puts line and cover a quarter of the way from title
    // 0's frame to title 1's.
    const int a = oldIndex;
    const int b = currentIndex;
    // A swipe overrides any running tap animation, and m_oldIndex becomes the title being moved
    // toward, so a later tap compares against it.
    stopSelectionAnimation();
    m_oldIndex = b;
    const QNSegmentStyle &style = *m_segmentStyle;
    QNCustomLabel *labelA = labelAt(a);
    QNCustomLabel *labelB = labelAt(b);

    if (m_scrollLine)
        setLineFrame(blend(lineFrameForTitle(a), lineFrameForTitle(b), progress));
    if (m_coverLayer)
        setCoverFrame(blend(coverFrameForTitle(a), coverFrameForTitle(b), progress));

    if (style.isGradualChangeTitleColor()) {
        const std::optional<Rgb> normal = normalColorRgb();
        const std::optional<Rgb> selected = selectedColorRgb();
        // An invalid colour counts as black; alpha is always 1.
        const Rgb zero{0, 0, 0};
        const Rgb n3 = normal.value_or(zero);
        const Rgb s3 = selected.value_or(zero);
        const Rgb delta = deltaRGB();
        auto color = [](double r, double g, double b) {
            return QColor::fromRgbF(float(qBound(0.0, r, 1.0)), float(qBound(0.0, g, 1.0)), float(qBound(0.0, b, 1.0)),
                                    1.0f);
        };
        // Title a goes from the selected colour at progress 0 to the normal colour at 1, and b the
        // reverse: with normal (0.2, 0.2, 0.2) and selected (1, 0, 0), delta is (-0.8, 0.2, 0.2)
        // and a at 0.5 is (0.6, 0.1, 0.1).
        labelA->setTextColor(color(s3[0] + delta[0] * progress, s3[1] + delta[1] * progress,
                                   s3[2] + delta[2] * progress));
        labelB->setTextColor(color(n3[0] - delta[0] * progress, n3[1] - delta[1] * progress,
                                   n3[2] - delta[2] * progress));
    }
    if (style.isScaleTitle()) {
        const double big = style.titleBigScale();
        // Scale 1.2 at progress 0.25: a shrinks to 1.15 and b grows to 1.05.
        labelA->setCurrentTransformSx(big - (big - 1) * progress);
        labelB->setCurrentTransformSx(1 + (big - 1) * progress);
    }
}

void QNScrollSegmentView::adjustTitleOffSetToCurrentIndex(int index)
{
    const QNSegmentStyle &style = *m_segmentStyle;
    if (!m_scrollView)
        return;
    QNCustomLabel *target = labelAt(index);
    // A row exactly as wide as the view plus its end room is the unscrolled layout of fitting titles.
    if (target && m_scrollView->contentSize().width() != m_scrollView->width() + 20) {
        const double extra = m_extraButton ? kExtraButtonWidth : 0;
        // Centres the title in the bar: centre 300 in a 375-wide bar gives 112.5; with content 600
        // and no extra button the maximum is 225, so 112.5 stands.
        double offset = target->frame().center().x() - m_currentWidth / 2;
        const double maxOffset = qMax(m_scrollView->contentSize().width() - (m_currentWidth - extra), 0.0);
        offset = qBound(0.0, offset, maxOffset);
        m_scrollView->setContentOffset(QPointF(offset, 0), true);
    }
    // Clears what swipe blends left on the other titles: normal colour and scale 1.
    for (int i = 0; i < m_titleLabels.size(); ++i) {
        QNCustomLabel *label = m_titleLabels.at(i);
        if (i == index)
            continue;
        label->setTextColor(style.normalTitleColor());
        label->setCurrentTransformSx(1.0);
    }
    if (target)
        target->setTextColor(style.selectedTitleColor());
}

void QNScrollSegmentView::reloadTitles(const QStringList &titles, int selectedIndex, bool animated)
{
    stopSelectionAnimation();
    // Deleting through the guarded pointers nulls them, so buildMarkers makes fresh markers.
    for (const auto &label : std::as_const(m_titleLabels))
        delete label.data();
    delete m_scrollLine.data();
    delete m_unselectedScrollLine.data();
    delete m_coverLayer.data();
    m_titleLabels.clear();
    m_titleWidths.clear();
    m_titles = titles;
    m_lineFrame = m_hairlineFrame = m_coverFrame = QRectF();
    // The row restarts at its left end.
    m_scrollView->setContentOffset(QPointF(0, 0));
    buildTitles();
    layoutTitles();
    if (selectedIndex == m_oldIndex && isTitleIndex(selectedIndex)) {
        // The rebuild painted the first title; no move follows, so paint the kept selection here.
        // The pages are on it already: nobody is called back.
        m_currentIndex = selectedIndex;
        if (m_segmentStyle->isScaleTitle()) {
            for (int i = 0; i < m_titleLabels.size(); ++i)
                m_titleLabels.at(i)->setCurrentTransformSx(i == selectedIndex ? m_segmentStyle->titleBigScale() : 1.0);
        }
        setLineFrame(lineFrameForTitle(selectedIndex));
        setCoverFrame(coverFrameForTitle(selectedIndex));
        adjustTitleOffSetToCurrentIndex(selectedIndex);
        return;
    }
    // Otherwise a normal selection runs, with its animation and callback; an index naming no title
    // is ignored and the first title stays painted.
    setSelectedIndex(selectedIndex, animated);
}

std::optional<QNScrollSegmentView::Rgb> QNScrollSegmentView::normalColorRgb()
{
    // Cached once the colour is valid; an invalid colour is looked up again next time.
    if (!m_normalColorRgb) {
        const QColor c = m_segmentStyle->normalTitleColor();
        if (c.isValid()) {
            const QColor rgb = c.toRgb();
            m_normalColorRgb = Rgb{rgb.redF(), rgb.greenF(), rgb.blueF()};
        }
    }
    return m_normalColorRgb;
}

std::optional<QNScrollSegmentView::Rgb> QNScrollSegmentView::selectedColorRgb()
{
    if (!m_selectedColorRgb) {
        const QColor c = m_segmentStyle->selectedTitleColor();
        if (c.isValid()) {
            const QColor rgb = c.toRgb();
            m_selectedColorRgb = Rgb{rgb.redF(), rgb.greenF(), rgb.blueF()};
        }
    }
    return m_selectedColorRgb;
}

// Cached as normal minus selected once both colours are valid; until then it is zero.
QNScrollSegmentView::Rgb QNScrollSegmentView::deltaRGB()
{
    if (m_deltaRGB)
        return *m_deltaRGB;
    const std::optional<Rgb> normal = normalColorRgb();
    const std::optional<Rgb> selected = selectedColorRgb();
    if (!normal || !selected)
        return Rgb{0, 0, 0};
    m_deltaRGB = Rgb{(*normal)[0] - (*selected)[0], (*normal)[1] - (*selected)[1], (*normal)[2] - (*selected)[2]};
    return *m_deltaRGB;
}
