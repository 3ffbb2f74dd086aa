#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class Label;

// "其它登录方式": the caption between two hairlines and one round button per outside
// platform, WeChat (tag 1000), QQ (1001) and Weibo (1002). The WeChat button is
// hidden while WeChat is not installed (asked at every layout) and keeps its place,
// so QQ and Weibo never move. A tap reports the button's tag minus 1000.
class QNThirdPartyView : public QWidget
{
    Q_OBJECT
public:
    using LoginAgentBlock = std::function<void(int index)>;

    explicit QNThirdPartyView(QWidget *parent = nullptr);
    ~QNThirdPartyView() override;

    QWidget *leftLine();
    QWidget *rightLine();
    Label *infoLabel();
    Button *weChatButton();
    Button *qqButton();
    Button *sinaButton();

    LoginAgentBlock didSelectLoginAgent() const { return m_didSelectLoginAgent; }
    void setDidSelectLoginAgent(LoginAgentBlock block) { m_didSelectLoginAgent = std::move(block); }

    // Places the parts for the current size (also done on every resize).
    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void thirdPartyButtonTouched(Button *button);
    QWidget *makeLine(const char *name);
    Button *makePlatformButton(const char *imageName, int tag, const char *name);

    QPointer<QWidget> m_leftLine;
    QPointer<QWidget> m_rightLine;
    QPointer<Label> m_infoLabel;
    QPointer<Button> m_weChatButton;
    QPointer<Button> m_qqButton;
    QPointer<Button> m_sinaButton;
    LoginAgentBlock m_didSelectLoginAgent;
};
