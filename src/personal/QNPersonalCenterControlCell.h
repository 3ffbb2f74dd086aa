#pragma once

#include "platform/ui/TableViewCell.h"

#include <functional>

class Button;
class Label;
class QNScoreItem;

// The control row of the personal centre: three image buttons with captions,
// push preferences (tag 0), points (tag 1) and the daily sign-in (tag 2). Each
// layout pass takes the captions and the sign-in image from the account engine;
// setScoreItem() shows a sign-in's result until the next one.
class QNPersonalCenterControlCell : public TableViewCell
{
    Q_OBJECT
public:
    static constexpr char kReuseIdentifier[] = "QNPersonalCenterControlCell";
    enum Tag { TagPush = 0, TagScore = 1, TagSign = 2 };

    explicit QNPersonalCenterControlCell(QWidget *parent = nullptr);
    ~QNPersonalCenterControlCell() override;

    // Called with the tapped button's tag.
    void setControlCellButtonTouchedBlock(std::function<void(int tag)> block) { m_touched = std::move(block); }

    void setScoreItem(const QNScoreItem &item);

    Label *pushLabel();
    Label *scoreLabel();
    Label *signLabel();
    Button *pushButton();
    Button *scoreButton();
    Button *signButton();
    // The name of the image the sign-in button shows.
    QString signImageName() const { return m_signImageName; }

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    // Places the buttons and the captions (centred under them) for their texts.
    void layoutFrames();
    Label *makeCaption(const QString &text, const char *name);
    Button *makeButton(const QString &imageName, int tag, const char *name);
    void setSignImage(const QString &name);
    void buttonTouched(int tag);

    std::function<void(int)> m_touched;
    Label *m_pushLabel = nullptr;
    Label *m_scoreLabel = nullptr;
    Label *m_signLabel = nullptr;
    Button *m_pushButton = nullptr;
    Button *m_scoreButton = nullptr;
    Button *m_signButton = nullptr;
    QString m_signImageName;
};
