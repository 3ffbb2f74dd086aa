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

    // A fresh verification: the form forgets the pair of the last code and the code
    // typed for it, and "点击获取" takes a tap at once for a new code. A check that
    // succeeded spends the pair, so the screen does this itself whenever it comes
    // back into view after one (the back arrow of the new-password step, or
    // "重新找回密码" of a refused new password).
    void restartVerification();

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;

private:
    void checkCode(const QString &token, const QString &pubKey, const QString &code);

    QString m_phone;
    QPointer<QNBoundPasswordView> m_boundView;
    // A check is on its way: "下一步" waits for its answer instead of sending another.
    bool m_checking = false;
    // The last check succeeded, spending the pair it was made with.
    bool m_pairSpent = false;
};
