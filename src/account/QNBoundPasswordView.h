#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <optional>

class Button;
class Label;
class QNTextField;

// Password recovery, step 2's form: the bound phone number, the SMS code field with
// its "点击获取" button and "下一步". The button asks the account server to send a
// code for `phone` and counts 60 seconds down at once; a successful request leaves
// its one-time token and key here for the check (so does one whose answer was lost:
// its SMS may come), and one that fails ends the countdown, since no code can be
// checked until the user asks again.
//
// A code request that starts drops the pair it replaces, and only the latest
// request's answer brings one: a code is checked with the token of the request whose
// SMS the user is most likely reading, never with an older one's.
//
// On a slow link the SMS can arrive before the answer that carries its token: a code
// sent with "下一步" (or the return key) while a code request is out waits for that
// answer (codeWaiting(true), for the screen to show that it waits) and then goes to
// nextButtonClick with the pair it brought. When the request failed and left no pair,
// the waiting code is dropped: the request's own message says what went wrong.
class QNBoundPasswordView : public QWidget
{
    Q_OBJECT
public:
    // token, public key, typed code.
    using NextButtonClick = std::function<void(const QString &token, const QString &pubKey, const QString &code)>;

    explicit QNBoundPasswordView(QWidget *parent = nullptr);
    ~QNBoundPasswordView() override;

    QString phone() const { return m_phone; }
    void setPhone(const QString &phone) { m_phone = phone; }

    Label *boundLabel();
    QNTextField *verifyTextField();
    Button *countDownButton();
    Button *nextButton();

    // The pair handed back by the last successful code request; empty before one.
    QString token() const { return m_token; }
    void setToken(const QString &token) { m_token = token; }
    QString pubKey() const { return m_pubKey; }
    void setPubKey(const QString &pubKey) { m_pubKey = pubKey; }

    NextButtonClick nextButtonClick() const { return m_nextButtonClick; }
    void setNextButtonClick(NextButtonClick block) { m_nextButtonClick = std::move(block); }

    void layoutSubviews();

Q_SIGNALS:
    // A code waits for its token (true), or no longer does (false: the status HUD shows
    // what became of it, or the code goes to be checked).
    void codeWaiting(bool waiting);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void countDownButtonClick();
    void nextButtonTouched();
    void codeRequestAnswered(quint64 request, bool succeeded);

    QString m_phone;
    QPointer<Label> m_boundLabel;
    QPointer<QNTextField> m_verifyTextField;
    QPointer<Button> m_countDownButton;
    QPointer<Button> m_nextButton;
    QString m_token;
    QString m_pubKey;
    NextButtonClick m_nextButtonClick;
    // The latest code request (counted), and whether its answer is still to come.
    quint64 m_codeRequest = 0;
    bool m_codeRequestOut = false;
    std::optional<QString> m_waitingCode;
};
