#pragma once

#include "ui/QNBaseViewController.h"

#include <QPointer>

class QNNewPasswordView;

// Password recovery, step 3 ("新密码"): the new password goes to the account server
// with the one-time token and key the code check handed out; any answer opens the
// result screen. The token and key are fixed for the screen's life; once the
// password is changed, they are spent and the screen sends nothing more.
class QNNewPasswordViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    QNNewPasswordViewController(const QString &token, const QString &pubkey, QObject *parent = nullptr);
    ~QNNewPasswordViewController() override;

    QString token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }
    QString pubkey() const { return m_pubkey; }
    void setPubkey(const QString &pubkey) { m_pubkey = pubkey; }

    // The form (null before the view is loaded).
    QNNewPasswordView *newPasswordView() const;

    // The rule the field's placeholder shows: 6 to 20 digits or Latin letters.
    static bool isAcceptablePassword(const QString &password);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void confirm(const QString &password);

    QString m_token;
    QString m_pubkey;
    QPointer<QNNewPasswordView> m_newPasswordView;
    // The new password is on its way, or its result is shown over the screen:
    // "确定" sends nothing until the screen is on top again.
    bool m_sending = false;
    // The server took the new password and spent the token with it: the screen
    // sends nothing any more.
    bool m_passwordChanged = false;
    // It went out and its answer was lost: the password may be changed and the token
    // spent, so "确定" sends nothing more (the spent token would be refused, and the
    // result would say that the recovery failed) and points to signing in.
    bool m_outcomeUnknown = false;
};
