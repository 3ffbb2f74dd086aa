#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class ImageView;
class Label;

// The password-reset result when the server did not take the new password:
// "操作失败", the two lines "验证码错误" and "账号不存在请输入正确", below them in a
// smaller grey the server's own words when it gave some ("服务器提示：…"), and the
// button "重新找回密码", which fires findPasswordAgainBlock.
class QNOperateFailureView : public QWidget
{
    Q_OBJECT
public:
    using FindPasswordAgainBlock = std::function<void()>;

    explicit QNOperateFailureView(QWidget *parent = nullptr);
    ~QNOperateFailureView() override;

    ImageView *operateFailureImageView();
    Label *operateFailureLabel();
    Label *operateDetailLabel();
    Label *operateFailDetailLabel();
    // The server's words; hidden while there are none.
    Label *operateServerDetailLabel();
    Button *findPasswordAgainBtn();

    // The server's text for the reply, shown as a detail under the two lines; an
    // empty one hides the detail.
    void setServerMessage(const QString &message);

    FindPasswordAgainBlock findPasswordAgainBlock() const { return m_findPasswordAgainBlock; }
    void setFindPasswordAgainBlock(FindPasswordAgainBlock block) { m_findPasswordAgainBlock = std::move(block); }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void setupUI();
    void findPasswordAgainClick();

    QPointer<ImageView> m_operateFailureImageView;
    QPointer<Label> m_operateFailureLabel;
    QPointer<Label> m_operateDetailLabel;
    QPointer<Label> m_operateFailDetailLabel;
    QPointer<Label> m_operateServerDetailLabel;
    QPointer<Button> m_findPasswordAgainBtn;
    FindPasswordAgainBlock m_findPasswordAgainBlock;
};
