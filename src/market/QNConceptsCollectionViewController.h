#pragma once

#include "market/model/QNConceptItem.h"
#include "platform/foundation/WeakDelegate.h"
#include "ui/QNBaseViewController.h"

#include <QColor>
#include <QList>
#include <QPointer>

class Button;
class QNConceptsCollectionViewControllerContainerDelegate;
class ScrollView;

// One page of the concept board: a vertically scrolling wall of coloured stamps,
// one per concept of its list, each titled with the concept's name in white.
//
// Stamps are packed into rows of one to three. Each stamp first takes a width
// class from the width its title needs (its estimated width: the title's fitted
// width plus 50 points): a third T, a half, two thirds or the full usable width U.
// Rows fill greedily in list order while the classes and the gaps between them
// fit in U; then each row is evened out to fill U exactly: one stamp takes U, two
// take ⌈two thirds⌉ + ⌊T⌋ (the wider class on the left), ⌈half⌉ + ⌊half⌋ (equal
// classes) or ⌈T⌉ + ⌊two thirds⌋, three take T each. Colours cycle through twelve,
// counted from the first stamp of every build. Every setConcepts() rebuilds the
// wall from scratch; while a stamp is held down the rebuild waits until it is let go,
// so that the tap lands on the stamp that was pressed.
//
// A tap opens the concept through the container delegate, except on the page of
// today's concepts while nobody is logged in: then the sign-in screen is pushed on
// the board's stack with the tab bar hidden, and nothing else happens.
class QNConceptsCollectionViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    // The sizes of a build, from the screen size (points). Ratios are single-precision
    // constants times the double-precision screen size, as the rows always were.
    struct StampMetrics {
        double gap = 0;          // between stamps of a row, and between rows
        double usableWidth = 0;  // U: between the two side margins
        double sideMargin = 0;
        double third = 0;        // T = (U − 2 gaps) / 3
        double half = 0;         // (U − gap) / 2
        double twoThirds = 0;    // U − T − gap
        double stampHeight = 0;
        double firstRowTop = 0;
        double rowStep = 0;      // gap + stamp height
    };
    // One row of a build: the list positions from `first` on, and each stamp's width.
    struct StampRow {
        int first = 0;
        QList<double> widths;
    };
    static constexpr double kSpaceBelowLastRow = 74.0;

    static StampMetrics stampMetrics(double screenWidth, double screenHeight);
    // The width class for an estimated stamp width.
    static double widthClass(double estimatedWidth, const StampMetrics &metrics);
    // The rows for a list of estimated stamp widths, in list order.
    static QList<StampRow> stampRows(const QList<double> &estimatedWidths, const StampMetrics &metrics);
    // The twelve stamp colours, in cycle order.
    static const QList<QColor> &colorPattern();

    explicit QNConceptsCollectionViewController(const QNConceptItemList &concepts = QNConceptItemList(),
                                                QObject *parent = nullptr);
    ~QNConceptsCollectionViewController() override;

    QNConceptItemList concepts() const { return m_concepts; }
    // Stores the list and rebuilds the wall (also when the list is the same); while a
    // stamp is held down, the rebuild waits until it is let go.
    void setConcepts(const QNConceptItemList &concepts);

    bool areThoseTheConceptsForToday() const { return m_forToday; }
    void setForToday(bool forToday) { m_forToday = forToday; }

    QNConceptsCollectionViewControllerContainerDelegate *containerDelegate() const { return m_containerDelegate.get(); }
    void setContainerDelegate(QNConceptsCollectionViewControllerContainerDelegate *delegate);

    // The page's view, once loaded.
    ScrollView *scrollView() const;
    // The final width of each stamp of the last build, in list order.
    QList<double> widthMap() const { return m_widthMap; }
    // The stamps of the last build on screen, one list per row, top to bottom and left
    // to right; empty until the view has loaded.
    QList<QList<Button *>> rows() const;

protected:
    void loadView() override;
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void layoutStamps();
    bool isStampPressed() const;
    void rebuildIfPutOff();
    void removeStamps();
    void placeStamps();
    Button *createStampButtonWithConceptItem(const QNConceptItem &conceptItem);
    void stampButtonTouched(Button *button);

    QNConceptItemList m_concepts;
    bool m_forToday = false;
    WeakDelegate<QNConceptsCollectionViewControllerContainerDelegate> m_containerDelegate;
    QPointer<ScrollView> m_scrollView;
    QList<double> m_widthMap;
    QList<QList<QPointer<Button>>> m_rows;
    bool m_rebuildWhenReleased = false;
};
