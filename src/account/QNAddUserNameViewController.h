#pragma once

#include "core/account/QNSignInAttempt.h"
#include "ui/QNBaseViewController.h"

#include <QDateTime>
#include <QPointer>
#include <functional>

class Button;
class Label;
class QNTextField;

// "补充用户名": creates an own account bound to a WeChat, QQ or Weibo account the
// account server does not know yet. The outside-account screen pushes it with the
// platform account's open id and source type. The chosen name is checked, the
// bound account registered under it, the profile read and the pending login of the
// account engine completed; the stack then returns to its root.
class QNAddUserNameViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    // The session id of "callback/login", the platform's avatar address, the open id,
    // the source type (0 QQ, 1 Weibo, 2 WeChat) and the expiry of the platform's
    // sign-in. Only the open id and the source type are needed here.
    QNAddUserNameViewController(const QString &sid, const QString &iconUrl, const QString &openid, int type,
                                const QDateTime &expirationDate, QObject *parent = nullptr);
    ~QNAddUserNameViewController() override;

    Label *userNameLabel();
    QNTextField *userNameField();
    Button *confirmButton();
    Label *userDescribeLabel();
    Label *addDescribeLabel();

    QString openid() const { return m_openid; }
    void setOpenid(const QString &openid) { m_openid = openid; }
    int type() const { return m_type; }
    void setType(int type) { m_type = type; }

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setupUI();
    void layoutSubviews();
    void confirmButtonClick();
    // The bound account exists and `sid` is its session: read the profile and
    // complete the login, then return the screen's stack to its root.
    // `answered` lets "确定" act again after a failure.
    static void finishRegistration(QPointer<QNAddUserNameViewController> self, const QNSignInAttempt &attempt,
                                   const QString &sid, int type, const std::function<void()> &answered);

    QPointer<Label> m_userNameLabel;
    QPointer<QNTextField> m_userNameField;
    QPointer<Button> m_confirmButton;
    QPointer<Label> m_userDescribeLabel;
    QPointer<Label> m_addDescribeLabel;
    QString m_openid;
    int m_type = 0;
    // The name's check and registration are on their way, or done: "确定" waits for
    // a refusal (or a sign-in begun elsewhere that superseded them) instead of
    // registering the platform account twice.
    bool m_confirming = false;
    // The registration went out and its answer was lost: the account may exist, bound
    // to the platform's, and registering again would be refused (the name taken, by
    // the user's own account). "确定" sends nothing more and points to signing in
    // with the platform again.
    bool m_outcomeUnknown = false;
    QNSignInAttempt m_attempt;
};
