#pragma once

#include "personal/model/QNHotwordItem.h"
#include "personal/model/QNSubscribeItem.h"
#include "platform/ui/ScrollView.h"

#include <QList>
#include <QPointer>
#include <functional>

class QNDynamicButton;
class QAbstractAnimation;

// Subscriptions or hot words as rows of tags that wrap like words in a paragraph,
// in a vertically scrolling view. In edit mode each tag shows its delete badge; a
// tapped badge removes the tag at once, tells the owner the tag's id and lets the
// remaining tags slide to their new places. The view sends no request.
//
// Layout (W = the screen width): every tag is 30 points high, its title's width
// plus 15 points on each side; rows are 40 points apart from 10 points down; a
// row's first tag sits 15 points from the left, the next ones 10 points apart. A
// tag whose running total would pass W starts a new row. The running total of the
// first row counts 15 points more per tag than the tags take, so the first row
// wraps earlier than later rows, and a very wide first tag leaves row 0 empty.
//
// Title widths come from a text measurement, by default the 15-point system font
// on one line; tests give a fixed one with setTextMeasure().
class QNDynamicTabView : public ScrollView
{
    Q_OBJECT
public:
    using TextMeasure = std::function<qreal(const QString &title)>;
    static constexpr int kDeleteAnimationMilliseconds = 500;

    explicit QNDynamicTabView(QWidget *parent = nullptr);
    ~QNDynamicTabView() override;

    // The tags in layout order; setting a new list does not take the old tags off
    // the view (the caller removes them when it wants them gone).
    QList<QNDynamicButton *> buttonArray() const;
    void setButtonArray(const QList<QNDynamicButton *> &buttons);

    // Adds one tag at the end: titled with the subscription's name in `subTitleColor`
    // and numbered with its id, or titled with the hot word's name in `hotTitleColor`
    // (the hot word wins when both are given). Colours are six-digit hex texts.
    void addButtonWithSubItem(const QNSubscribeItem *subItem, const QString &subTitleColor,
                              const QNHotwordItem *hotItem, const QString &hotTitleColor);
    // Lays every tag out again.
    void refreshView();

    bool isEdit() const { return m_edit; }
    // Shows or hides the badges of the tags now in the view; tags added later start
    // without a badge whatever the flag says.
    void setEdit(bool edit);

    std::function<void(const QString &)> deleteSubscribeStockBlock() const { return m_deleteSubscribeStockBlock; }
    void setDeleteSubscribeStockBlock(std::function<void(const QString &)> block)
    {
        m_deleteSubscribeStockBlock = std::move(block);
    }

    void setTextMeasure(TextMeasure measure);
    static qreal systemTextWidth(const QString &title);

    // Off: a deleted tag's neighbours jump to their places at once (tests).
    static void setAnimationsEnabled(bool enabled);
    static bool animationsEnabled();

private:
    void deleteButton(QNDynamicButton *button);

    QList<QPointer<QNDynamicButton>> m_buttonArray;
    bool m_edit = false;
    std::function<void(const QString &)> m_deleteSubscribeStockBlock;
    TextMeasure m_textMeasure;
    QPointer<QAbstractAnimation> m_slide;
};
