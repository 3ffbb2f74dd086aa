#pragma once

#include "ui/QNBaseViewController.h"

#include <QPointer>
#include <QString>

class Button;
class Label;
class QNTextField;
class QNTextView;
class ScrollView;

// "意见反馈": a subject, a way to be contacted and a text of at most 500
// characters, sent to the main application server. Only an accepted reply
// (code 1) counts as sent: the thanks, then back to the personal centre;
// otherwise the texts stay where they are under an error message.
class QNFeedbackViewController : public QNBaseViewController
{
    Q_OBJECT
public:
    static constexpr int kMaxLength = 500;

    explicit QNFeedbackViewController(QObject *parent = nullptr);
    ~QNFeedbackViewController() override;

    Label *titleLabel();
    Label *phoneLabel();
    Label *feedbackLabel();
    Label *countLabel();
    QNTextView *feedbackView();
    QNTextField *titleField();
    QNTextField *phoneField();
    Button *submitButton();
    ScrollView *scroollView();
    QWidget *backgroundView();

    // The length rule of the feedback text, in UTF-16 code units: an edit that
    // replaces `rangeLength` characters by `replacement` is accepted while the
    // current length plus the replacement's length stays within 500 (the replaced
    // range is not subtracted, so a paste that crosses the limit is refused whole).
    bool shouldChangeText(int rangeLength, const QString &replacement) const;
    void submitButtonTouched();

protected:
    void viewDidLoad() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void configureNavigationBar();
    void setupUI();
    void layoutForm();
    void textViewDidChange();
    bool validateInput();
    void tapGestureTouched();

    QPointer<Label> m_titleLabel;
    QPointer<Label> m_phoneLabel;
    QPointer<Label> m_feedbackLabel;
    QPointer<Label> m_countLabel;
    QPointer<QNTextView> m_feedbackView;
    QPointer<QNTextField> m_titleField;
    QPointer<QNTextField> m_phoneField;
    QPointer<Button> m_submitButton;
    QPointer<ScrollView> m_scroollView;
    QPointer<QWidget> m_backgroundView;
    QString m_acceptedText;
    bool m_reverting = false;
    // The feedback is on its way ("提交中...") or taken: "提交" waits for a failure
    // instead of sending the same texts again.
    bool m_submitting = false;
};
