/*
 * Holds the title bar's settings as plain values, each with one getter and one setter that store
 * and return it unchanged. The switches and sizes get their defaults at their fields, while the
 * constructor sets the colours and the title font. Nothing here checks a range or ties one setting
 * to another, so a caller that changes one size must keep the related ones consistent itself, such
 * as the cover's corner radius and height.
 */
#pragma once

#include <QColor>
#include <QFont>
#include <QString>

// The settings of the paging widget's title bar, filled by the screen that builds
// the widget. The bar keeps the record it is given (a shared one, not a copy): with
// equal-width titles it decides scaleTitle in this record itself.
class QNSegmentStyle
{
public:
    // Fills in the line and cover colours, the two title colours and a 14-point system title font;
    // every other setting takes the default written at its field.
    QNSegmentStyle();

    bool isShowCover() const { return m_showCover; }
    void setShowCover(bool show) { m_showCover = show; }
    bool isShowLine() const { return m_showLine; }
    void setShowLine(bool show) { m_showLine = show; }
    bool isShowUnselectedLine() const { return m_showUnselectedLine; }
    void setShowUnselectedLine(bool show) { m_showUnselectedLine = show; }
    bool isScaleTitle() const { return m_scaleTitle; }
    void setScaleTitle(bool scale) { m_scaleTitle = scale; }
    // Titles at their measured widths in a scrolling row; off: equal widths over the bar.
    bool isScrollTitle() const { return m_scrollTitle; }
    void setScrollTitle(bool scroll) { m_scrollTitle = scroll; }
    bool isSegmentViewBounces() const { return m_segmentViewBounces; }
    void setSegmentViewBounces(bool bounces) { m_segmentViewBounces = bounces; }
    bool isGradualChangeTitleColor() const { return m_gradualChangeTitleColor; }
    void setGradualChangeTitleColor(bool gradual) { m_gradualChangeTitleColor = gradual; }
    bool isShowExtraButton() const { return m_showExtraButton; }
    void setShowExtraButton(bool show) { m_showExtraButton = show; }
    // Whether the pages can be swiped.
    bool isScrollContentView() const { return m_scrollContentView; }
    void setScrollContentView(bool scroll) { m_scrollContentView = scroll; }
    bool isAdjustCoverOrLineWidth() const { return m_adjustCoverOrLineWidth; }
    void setAdjustCoverOrLineWidth(bool adjust) { m_adjustCoverOrLineWidth = adjust; }

    QString extraButtonBackgroundImageName() const { return m_extraButtonBackgroundImageName; }
    void setExtraButtonBackgroundImageName(const QString &name) { m_extraButtonBackgroundImageName = name; }

    double scrollLineHeight() const { return m_scrollLineHeight; }
    // Stored as given, with no check: zero or a negative height is kept as it is.
    void setScrollLineHeight(double height) { m_scrollLineHeight = height; }
    QColor scrollLineColor() const { return m_scrollLineColor; }
    void setScrollLineColor(const QColor &color) { m_scrollLineColor = color; }
    QColor coverBackgroundColor() const { return m_coverBackgroundColor; }
    void setCoverBackgroundColor(const QColor &color) { m_coverBackgroundColor = color; }
    double coverCornerRadius() const { return m_coverCornerRadius; }
    // With the defaults the radius is half the cover's height (14 of 28), so the cover's short
    // ends are full half circles; changing one without the other loses that shape.
    void setCoverCornerRadius(double radius) { m_coverCornerRadius = radius; }
    double coverHeight() const { return m_coverHeight; }
    void setCoverHeight(double height) { m_coverHeight = height; }
    double titleMargin() const { return m_titleMargin; }
    void setTitleMargin(double margin) { m_titleMargin = margin; }
    double titleBigScale() const { return m_titleBigScale; }
    // The selected title's scale when scaleTitle is on. During a swipe the bar changes scales in
    // proportion to the progress, so with the default 1.3 a title halfway there is at about 1.15.
    void setTitleBigScale(double scale) { m_titleBigScale = scale; }
    double segmentHeight() const { return m_segmentHeight; }
    void setSegmentHeight(double height) { m_segmentHeight = height; }
    QFont titleFont() const { return m_titleFont; }
    void setTitleFont(const QFont &font) { m_titleFont = font; }
    QColor normalTitleColor() const { return m_normalTitleColor; }
    void setNormalTitleColor(const QColor &color) { m_normalTitleColor = color; }
    QColor selectedTitleColor() const { return m_selectedTitleColor; }
    // The bar blends a title between this colour and normalTitleColor while the pages are swiped,
    // so both should be set before the bar is built.
    void setSelectedTitleColor(const QColor &color) { m_selectedTitleColor = color; }

private:
    bool m_showCover = false;
    bool m_showLine = false;
    bool m_showUnselectedLine = false;
    bool m_scaleTitle = false;
    // On by default, so titles keep their measured widths in a scrolling row unless a screen turns
    // this off.
    bool m_scrollTitle = true;
    bool m_segmentViewBounces = true;
    bool m_gradualChangeTitleColor = false;
    bool m_showExtraButton = false;
    bool m_scrollContentView = true;
    bool m_adjustCoverOrLineWidth = false;
    QString m_extraButtonBackgroundImageName;
    double m_scrollLineHeight = 2.0;
    QColor m_scrollLineColor;
    QColor m_coverBackgroundColor;
    double m_coverCornerRadius = 14.0;
    double m_coverHeight = 28.0;
    double m_titleMargin = 15.0;
    double m_titleBigScale = 1.3;
    double m_segmentHeight = 44.0;
    QFont m_titleFont;
    QColor m_normalTitleColor;
    QColor m_selectedTitleColor;
};
