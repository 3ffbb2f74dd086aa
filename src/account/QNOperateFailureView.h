#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>

class Button;
class ImageView;
class Label;

// The password-reset result when the server did not take the new password:
// "操作失败" with the server's own message when it gave one, else the two lines
// "验证码错误" and "账号不存在请输入正确", and the button "重新找回密码", which fires
// findPasswordAgainBlock.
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
    Button *findPasswordAgainBtn();

    // The server's text for the user: shown instead of the two general lines; an
    // empty one brings them back.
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
    QPointer<Button> m_findPasswordAgainBtn;
    FindPasswordAgainBlock m_findPasswordAgainBlock;
};
