#pragma once

class QNConceptItem;
class QNConceptsCollectionViewController;

// The screen that hosts stamp walls and opens the concept a wall reports.
class QNConceptsCollectionViewControllerContainerDelegate
{
public:
    virtual ~QNConceptsCollectionViewControllerContainerDelegate() = default;
    // A stamp was tapped, and the wall lets the concept open (see the wall's login gate).
    virtual void conceptsCollectionViewController(QNConceptsCollectionViewController *controller,
                                                  const QNConceptItem &conceptItem) = 0;
};
