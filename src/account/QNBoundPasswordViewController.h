#pragma once

#include "ui/QNBaseViewController.h"

#include <QPointer>

class QNBoundPasswordView;

// Password recovery, step 2 ("忘记密码"): an SMS code is asked for the phone number
// of step 1 and checked by the account server, which answers with the one-time
// token and key the new password travels with (step 3).
class QNBoundPasswordViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    explicit QNBoundPasswordViewController(QObject *parent = nullptr);
    ~QNBoundPasswordViewController() override;

    QString phone() const { return m_phone; }
    void setPhone(const QString &phone) { m_phone = phone; }

    // The form (null before the view is loaded).
    QNBoundPasswordView *boundPasswordView() const;

    // Back from a refused new password: the token of the last code was spent by the
    // check, so the form forgets it and its code, and "点击获取" takes a tap at once
    // for a fresh code.
    void restartVerification();

protected:
    void viewDidLoad() override;

private:
    void checkCode(const QString &token, const QString &pubKey, const QString &code);

    QString m_phone;
    QPointer<QNBoundPasswordView> m_boundView;
};
