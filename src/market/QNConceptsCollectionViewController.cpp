/*
 * Builds and lays out the stamp wall of one concept page. stampMetrics() turns the screen size
 * into gaps, margins and the four width classes. stampRows() packs the estimated stamp widths into
 * rows and evens each row out, and layoutStamps() turns those rows into coloured buttons on the
 * scroll view's content. The final widths go into the flat m_widthMap and the buttons into m_rows,
 * which placeStamps() reads together, by running stamp index, whenever the wall is built or the
 * scroll view is resized. A rebuild asked for while a stamp is down is recorded in
 * m_rebuildWhenReleased and carried out from a queued release signal of that stamp.
 */
#include "market/QNConceptsCollectionViewController.h"

#include "account/QNLoginViewController.h"
#include "core/account/QNAuthManagementEngine.h"
#include "core/foundation/ColorHelpers.h"
#include "market/ConceptStampButton.h"
#include "market/QNConceptsCollectionViewControllerContainerDelegate.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Button.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScrollView.h"

#include <QEvent>

#include <cmath>
#include <memory>

namespace {

// Fractions of the 375 × 667 reference screen, as single-precision constants.
constexpr float kGapRatio = 5.0f / 375.0f;
constexpr float kMarginsRatio = 30.0f / 375.0f;
constexpr float kSideMarginRatio = 15.0f / 375.0f;
constexpr float kStampHeightRatio = 50.0f / 667.0f;
constexpr float kFirstRowTopRatio = 22.0f / 667.0f;

} // namespace

QNConceptsCollectionViewController::StampMetrics QNConceptsCollectionViewController::stampMetrics(double screenWidth,
                                                                                                 double screenHeight)
{
    // At 375 × 667 these come to about: gap 5, U 345, side margin 15, T 111.67, half 170, two
    // thirds 228.33, stamp height 50, first row top 22, row step 55. The ratios are floats, so the
    // results differ from these by float rounding.
    StampMetrics m;
    m.gap = double(kGapRatio) * screenWidth;
    m.usableWidth = screenWidth - double(kMarginsRatio) * screenWidth;
    m.sideMargin = double(kSideMarginRatio) * screenWidth;
    m.third = (m.usableWidth - 2 * m.gap) / 3;
    m.half = (m.usableWidth - m.gap) / 2;
    m.twoThirds = m.usableWidth - m.third - m.gap;
    m.stampHeight = double(kStampHeightRatio) * screenHeight;
    m.firstRowTop = double(kFirstRowTopRatio) * screenHeight;
    m.rowStep = m.gap + m.stampHeight;
    return m;
}

// Takes the narrowest class that holds the estimate; anything wider than two thirds, however wide,
// gets U. At 375 wide an estimate of 150 is above T (111.67) and not above the half (170), so it
// gets the half.
double QNConceptsCollectionViewController::widthClass(double estimatedWidth, const StampMetrics &m)
{
    if (estimatedWidth <= m.third)
        return m.third;
    if (estimatedWidth <= m.half)
        return m.half;
    if (estimatedWidth <= m.twoThirds)
        return m.twoThirds;
    return m.usableWidth;
}

QList<QNConceptsCollectionViewController::StampRow>
QNConceptsCollectionViewController::stampRows(const QList<double> &estimatedWidths, const StampMetrics &m)
{
    // The classes are kept in single precision, and the sums that decide the rows
    // are made from those values: on some screen widths a third and two thirds then
    // miss sharing a row by millionths of a point, and each stands alone.
    QList<float> classes;
    classes.reserve(estimatedWidths.size());
    for (double estimated : estimatedWidths)
        classes << float(widthClass(estimated, m));

    const auto up = [](float width) { return std::ceil(double(width)); };
    const auto down = [](float width) { return std::floor(double(width)); };
    QList<StampRow> rows;
    int i = 0;
    // Greedy pass: each row starts at the first stamp not yet placed and takes the following ones
    // while the running sum of classes and gaps stays within U; end is one past its last stamp. At
    // 375 wide a half and a third sum to 170 + 5 + 111.67 = 286.67, and a further third would make
    // 403.33, so those two form a row and the next row starts at the third stamp.
    while (i < classes.size()) {
        double sum = classes.at(i);
        int end = i + 1;
        while (end < classes.size()) {
            sum += m.gap + double(classes.at(end));
            if (sum > m.usableWidth)
                break;
            ++end;
        }
        StampRow row;
        row.first = i;
        // A lone stamp always takes U, even when its class is a third that was left on its own
        // because the next stamp did not fit.
        switch (end - i) {
        case 1:
            row.widths = {m.usableWidth};
            break;
        case 2: {
            const float a = classes.at(i);
            const float b = classes.at(i + 1);
            // The two widths are rounded to whole points, the left up and the right down, so the
            // pair plus the gap still comes to about U. At 375 wide a third followed by two thirds
            // gets ⌈111.67⌉ = 112 and ⌊228.33⌋ = 228, and 112 + 5 + 228 = 345. The rounding is
            // done on the float form of each metric.
            if (a > b)
                row.widths = {up(float(m.twoThirds)), down(float(m.third))};
            else if (a == b)
                row.widths = {up(float(m.half)), down(float(m.half))};
            else
                row.widths = {up(float(m.third)), down(float(m.twoThirds))};
            break;
        }
        default:
            // No class is narrower than a third, so a row never holds more than three.
            row.widths = {m.third, m.third, m.third};
            break;
        }
        rows << row;
        i = end;
    }
    return rows;
}

// Built once, on the first call, by the function-local static initialiser. The twelve entries
// repeat colours, and stamps take them in order, wrapping round.
const QList<QColor> &QNConceptsCollectionViewController::colorPattern()
{
    static const QList<QColor> colors = [] {
        QList<QColor> list;
        for (const char *hex : {"84ccc9", "f6b37f", "89c997", "f27886", "84ccc9", "f27886", "f6b37f", "89c997",
                                "f27886", "84ccc9", "f6b37f", "f27886"})
            list << qn::colorWithHexString(QString::fromLatin1(hex));
        return list;
    }();
    return colors;
}

QNConceptsCollectionViewController::QNConceptsCollectionViewController(const QNConceptItemList &concepts,
                                                                       QObject *parent)
    : QNBaseViewController(parent)
{
    // Before the view has loaded this only fills the width map: the stamps themselves are made by
    // the build in viewDidLoad().
    setConcepts(concepts);
}

QNConceptsCollectionViewController::~QNConceptsCollectionViewController() = default;

void QNConceptsCollectionViewController::setContainerDelegate(QNConceptsCollectionViewControllerContainerDelegate *delegate)
{
    m_containerDelegate = delegate;
}

QList<QList<Button *>> QNConceptsCollectionViewController::rows() const
{
    QList<QList<Button *>> rows;
    // Stamps already deleted, whose QPointer has been cleared, are left out, so a row can come
    // back shorter than it was built or empty.
    for (const auto &row : m_rows) {
        QList<Button *> buttons;
        for (const QPointer<Button> &button : row) {
            if (button)
                buttons << button.data();
        }
        rows << buttons;
    }
    return rows;
}

void QNConceptsCollectionViewController::setConcepts(const QNConceptItemList &concepts)
{
    m_concepts = concepts;
    layoutStamps();
}

void QNConceptsCollectionViewController::loadView()
{
    auto *scrollView = new ScrollView;
    m_scrollView = scrollView;
    setView(scrollView);
}

void QNConceptsCollectionViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    // Resizes of the scroll view re-place the existing stamps without rebuilding them. The filter
    // never consumes an event; each one goes on to the base class.
    m_scrollView->installEventFilter(this);
    layoutStamps();
}

bool QNConceptsCollectionViewController::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_scrollView && event->type() == QEvent::Resize)
        placeStamps();
    return QNBaseViewController::eventFilter(watched, event);
}

bool QNConceptsCollectionViewController::isStampPressed() const
{
    for (const auto &row : m_rows) {
        for (const QPointer<Button> &button : row) {
            if (button && button->isDown())
                return true;
        }
    }
    return false;
}

void QNConceptsCollectionViewController::layoutStamps()
{
    // A finger is on a stamp: rebuilding now would take the stamp from under it and
    // lose the tap. The wall is built from the list as it is then, once the finger is up.
    if (isStampPressed()) {
        m_rebuildWhenReleased = true;
        return;
    }
    m_rebuildWhenReleased = false;
    // Metrics come from the screen size, not from the scroll view's width.
    const StampMetrics metrics = stampMetrics(Device::screenWidth(), Device::screenHeight());
    QList<double> estimated;
    estimated.reserve(m_concepts.size());
    {
        // One throwaway button measures every title: each concept is set on it in turn and its
        // estimated width read. The unique_ptr deletes it at the end of this block.
        std::unique_ptr<Button> measuring(qn::buttonWithConceptItem(std::nullopt));
        for (const QNConceptItem &item : std::as_const(m_concepts)) {
            qn::setConceptItem(measuring.get(), item);
            estimated << qn::estimatedMinWidth(measuring.get());
        }
    }
    const QList<StampRow> rows = stampRows(estimated, metrics);
    // m_widthMap is the rows' widths laid end to end, so its k-th entry belongs to the k-th stamp
    // in list order; placeStamps() relies on that.
    m_widthMap.clear();
    for (const StampRow &row : rows)
        m_widthMap << row.widths;

    removeStamps();
    // Stamps exist only on a loaded page; the build in viewDidLoad() makes the first ones.
    if (!m_scrollView)
        return;
    // k counts stamps over the whole build, so the colours restart at the first entry of the
    // pattern on every rebuild and wrap after twelve: the thirteenth stamp takes the first colour
    // again.
    int k = 0;
    for (const StampRow &row : rows) {
        QList<QPointer<Button>> buttons;
        for (int j = 0; j < row.widths.size(); ++j) {
            // row.first + j is the stamp's position in m_concepts, the list as stored when this
            // build began.
            Button *stamp = createStampButtonWithConceptItem(m_concepts.at(row.first + j));
            stamp->setBackgroundColor(colorPattern().at(k % colorPattern().size()));
            ++k;
            buttons << stamp;
        }
        m_rows << buttons;
    }
    placeStamps();
}

void QNConceptsCollectionViewController::removeStamps()
{
    for (const auto &row : std::as_const(m_rows)) {
        for (const QPointer<Button> &button : row) {
            if (!button)
                continue;
            // Later: the stamp may be the one whose tap is being handled.
            button->hide();
            // Hidden at once so that the old wall disappears now, but deleted only once control
            // returns to the event loop.
            button->deleteLater();
        }
    }
    m_rows.clear();
}

void QNConceptsCollectionViewController::placeStamps()
{
    if (!m_scrollView)
        return;
    // Widths come from the screen-based metrics, but the right edge comes from the scroll view's
    // actual width. Any difference between the two ends up in the gap of two- and three-stamp rows
    // and in the width of a lone stamp.
    const StampMetrics m = stampMetrics(Device::screenWidth(), Device::screenHeight());
    const double width = m_scrollView->width();
    const double right = width - m.sideMargin;
    double bottom = 0;
    int stampIndex = 0;
    for (int r = 0; r < m_rows.size(); ++r) {
        const QList<QPointer<Button>> &row = m_rows.at(r);
        const double top = m.firstRowTop + r * m.rowStep;
        QList<QRectF> frames;
        // stampIndex is the position of the row's first stamp in m_widthMap; value() gives 0 past
        // its end.
        const auto widthAt = [this, &stampIndex](int j) { return m_widthMap.value(stampIndex + j); };
        switch (row.size()) {
        case 1:
            frames << QRectF(m.sideMargin, top, right - m.sideMargin, m.stampHeight);
            break;
        case 2:
            // The left stamp starts at the left margin and the right one ends at the right margin.
            // At 375 wide the row 112 + 228 puts the right stamp at x = 360 − 228 = 132, leaving
            // 132 − 127 = 5 between them.
            frames << QRectF(m.sideMargin, top, widthAt(0), m.stampHeight)
                   << QRectF(right - widthAt(1), top, widthAt(1), m.stampHeight);
            break;
        default: {
            // The outer two stamps take T each, and the middle one spans what lies between them
            // less a gap on each side.
            const QRectF left(m.sideMargin, top, m.third, m.stampHeight);
            const QRectF last(right - m.third, top, m.third, m.stampHeight);
            frames << left << QRectF(QPointF(left.right() + m.gap, top), QPointF(last.left() - m.gap, top + m.stampHeight))
                   << last;
            break;
        }
        }
        for (int j = 0; j < row.size() && j < frames.size(); ++j) {
            if (Button *stamp = row.at(j)) {
                stamp->setGeometry(pixelAlignedRect(frames.at(j)));
                stamp->show();
            }
        }
        stampIndex += int(row.size());
        // bottom ends as the last row's lower edge. With two rows at 667 high it is 22 + 55 + 50 =
        // 127, and the content is 127 + 74 = 201 high.
        bottom = top + m.stampHeight;
    }
    // An empty wall goes back to the page's own height: there is nothing to scroll to.
    m_scrollView->setContentSize(QSizeF(width, m_rows.isEmpty() ? 0.0 : bottom + kSpaceBelowLastRow));
}

Button *QNConceptsCollectionViewController::createStampButtonWithConceptItem(const QNConceptItem &conceptItem)
{
    // Parented to the scroll view's content when the page is loaded; layoutStamps() only creates
    // stamps once it is.
    Button *stamp = qn::buttonWithConceptItem(conceptItem, m_scrollView ? m_scrollView->contentView() : nullptr);
    QPointer<Button> guard(stamp);
    // The guard drops a touch that arrives after the stamp has been deleted.
    connect(stamp, &Button::touchUpInside, this, [this, guard] {
        if (guard)
            stampButtonTouched(guard);
    });
    // Queued: a release is followed by the tap it makes, which must find its stamp.
    connect(stamp, &QAbstractButton::released, this, &QNConceptsCollectionViewController::rebuildIfPutOff,
            Qt::QueuedConnection);
    connect(stamp, &Button::touchUpOutside, this, &QNConceptsCollectionViewController::rebuildIfPutOff,
            Qt::QueuedConnection);
    return stamp;
}

void QNConceptsCollectionViewController::rebuildIfPutOff()
{
    // Nothing happens unless a rebuild was put off. The rebuild uses the concepts stored at this
    // moment, so several setConcepts() calls made while the stamp was held collapse into one build
    // of the last list.
    if (m_rebuildWhenReleased)
        layoutStamps();
}

void QNConceptsCollectionViewController::stampButtonTouched(Button *button)
{
    // The login gate applies only to the today wall.
    if (m_forToday && QNAuthManagementEngine::sharedEngine().loginState() != QNLoginStateLoggedIn) {
        QNLoginViewController::pushOnStackOf(this);
        return;
    }
    // A stamp that carries no concept item opens nothing.
    const std::optional<QNConceptItem> item = qn::conceptItem(button);
    if (!item)
        return;
    // With no container delegate, or one that no longer exists, the tap is dropped.
    if (QNConceptsCollectionViewControllerContainerDelegate *delegate = m_containerDelegate.get())
        delegate->conceptsCollectionViewController(this, *item);
}

ScrollView *QNConceptsCollectionViewController::scrollView() const
{
    return m_scrollView;
}
