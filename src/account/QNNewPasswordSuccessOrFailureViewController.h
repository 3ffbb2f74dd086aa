#pragma once

#include "ui/QNBaseViewController.h"

#include <QJsonValue>
#include <QPointer>

class QNOperateFailureView;
class QNOperateSuccessView;

// The last screen of password recovery: whether the server took the new password.
// A "code" whose integer value is 1 shows the success view, whose "登录Velko" leaves
// the recovery for the stack's root (the user signs in there with the new
// password); anything else shows the failure view, whose "重新找回密码" goes back to
// the SMS-code step for a fresh code, because the token of the refused attempt is
// spent. The screen sends and stores nothing.
class QNNewPasswordSuccessOrFailureViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    explicit QNNewPasswordSuccessOrFailureViewController(QObject *parent = nullptr);
    ~QNNewPasswordSuccessOrFailureViewController() override;

    // The reply's "code" as received (a number, a text, or missing).
    QJsonValue operationCode() const { return m_operationCode; }
    void setOperationCode(const QJsonValue &code) { m_operationCode = code; }
    // The reply's "msg"; the failure view shows it as a detail when there is one.
    QString operationMessage() const { return m_operationMessage; }
    void setOperationMessage(const QString &message) { m_operationMessage = message; }

    // The integer value of a reply's code: a number cut toward zero, a text's
    // leading whole number (after blanks), true as 1; 0 for anything else.
    static qint64 integerValue(const QJsonValue &value);

    // The view shown (null before the view is loaded, or the other one).
    QNOperateSuccessView *successView() const;
    QNOperateFailureView *failureView() const;

protected:
    void viewDidLoad() override;

private:
    void setupOperationView();
    void findPasswordAgain();

    QJsonValue m_operationCode;
    QString m_operationMessage;
    QPointer<QNOperateSuccessView> m_successView;
    QPointer<QNOperateFailureView> m_failureView;
};
