#pragma once

#include "platform/ui/Button.h"
#include "platform/ui/ScrollView.h"

#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>
#include <optional>

class QNCustomLabel;
class QNSegmentStyle;
class QVariantAnimation;

// The title bar of the paging widget: one tappable title per page in a horizontal
// row, the selected one marked by its colour and, as the style says, a line under
// it, a rounded cover behind it and a larger scale. While the pages are swiped the
// paging widget reports a progress between two titles and the bar follows it
// continuously: the line and the cover move, the two titles' colours blend and their
// scales change in proportion. A tap (or a selection from code) moves the selection,
// animated for a tap, and calls the title-tap callback so that the pages follow.
//
// Indexes that name no title (after a rebuild with fewer titles, or the neighbour of
// the only page) are never read: a progress update clamps them to the titles, and a
// selection move from such an index still selects its target and calls back.
class QNScrollSegmentView : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kSelectionAnimationMilliseconds = 300;
    static constexpr double kExtraButtonWidth = 44.0;

    using TitleButtonOnClick = std::function<void(QNCustomLabel *label, int index)>;
    using ExtraButtonOnClick = std::function<void(Button *button)>;

    // `titles` must not be empty. The bar keeps `segmentStyle` itself, not a copy.
    QNScrollSegmentView(const QRectF &frame, std::shared_ptr<QNSegmentStyle> segmentStyle, const QStringList &titles,
                        TitleButtonOnClick titleDidClick, QWidget *parent = nullptr);
    ~QNScrollSegmentView() override;

    // Tests switch the selection animation off; moves then finish before the call returns.
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

    // Ignored for an index below 0 or not below the title count, and when it is selected already.
    void setSelectedIndex(int index, bool animated);
    void reloadTitles(const QStringList &titles, int selectedIndex, bool animated);
    // Puts the bar `progress` (0 to 1) of the way from title `oldIndex` to title `currentIndex`.
    void adjustUIWithProgress(double progress, int oldIndex, int currentIndex);
    // Scrolls title `index` towards the middle and paints it alone as selected.
    void adjustTitleOffSetToCurrentIndex(int index);

    void setExtraButtonOnClickBlock(ExtraButtonOnClick block) { m_extraButtonOnClickBlock = std::move(block); }
    QStringList titles() const { return m_titles; }
    std::shared_ptr<QNSegmentStyle> segmentStyle() const { return m_segmentStyle; }

    int currentIndex() const { return m_currentIndex; }
    // The title painted as selected after the last move or progress update.
    int oldIndex() const { return m_oldIndex; }
    double currentWidth() const { return m_currentWidth; }
    QList<QNCustomLabel *> titleLabels() const;
    QList<double> titleWidths() const { return m_titleWidths; }
    ScrollView *scrollView() const { return m_scrollView; }
    Button *extraButton() const { return m_extraButton; }
    QWidget *scrollLine() const { return m_scrollLine; }
    QWidget *unselectedScrollLine() const { return m_unselectedScrollLine; }
    QWidget *coverLayer() const { return m_coverLayer; }
    // Frames in the title row's coordinates, in fractional points; empty when the part is not shown.
    QRectF scrollLineFrame() const { return m_scrollLine ? m_lineFrame : QRectF(); }
    QRectF unselectedScrollLineFrame() const { return m_unselectedScrollLine ? m_hairlineFrame : QRectF(); }
    QRectF coverFrame() const { return m_coverLayer ? m_coverFrame : QRectF(); }

private:
    using Rgb = std::array<double, 3>;

    void buildTitles();
    void buildScrollViewAndExtraButton();
    void layoutTitles();
    void buildMarkers();
    void titleTapped(int index);
    void adjustUIWhenButtonOnClick(bool animated);
    QRectF lineFrameForTitle(int index) const;
    QRectF coverFrameForTitle(int index) const;
    void setLineFrame(const QRectF &frame);
    void setCoverFrame(const QRectF &frame);
    void stopSelectionAnimation();
    bool isTitleIndex(int index) const { return index >= 0 && index < m_titleLabels.size(); }
    QNCustomLabel *labelAt(int index) const;
    std::optional<Rgb> normalColorRgb();
    std::optional<Rgb> selectedColorRgb();
    Rgb deltaRGB();

    std::shared_ptr<QNSegmentStyle> m_segmentStyle;
    QStringList m_titles;
    TitleButtonOnClick m_titleButtonOnClick;
    ExtraButtonOnClick m_extraButtonOnClickBlock;
    double m_currentWidth = 0;
    double m_height = 0;
    int m_currentIndex = 0;
    int m_oldIndex = 0;
    QList<QPointer<QNCustomLabel>> m_titleLabels;
    QList<double> m_titleWidths;
    QPointer<ScrollView> m_scrollView;
    QPointer<QWidget> m_scrollLine;
    QPointer<QWidget> m_unselectedScrollLine;
    QPointer<QWidget> m_coverLayer;
    QPointer<Button> m_extraButton;
    QRectF m_lineFrame;
    QRectF m_hairlineFrame;
    QRectF m_coverFrame;
    std::optional<Rgb> m_normalColorRgb;
    std::optional<Rgb> m_selectedColorRgb;
    std::optional<Rgb> m_deltaRGB;
    QPointer<QVariantAnimation> m_selectionAnimation;
};
