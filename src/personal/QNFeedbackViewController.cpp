/*
 * Builds a feedback form, with a topic field, a contact field, a bounded text panel with a
 * remaining-character count and a submit button, inside a scroll view, and sends it through
 * QNFeedbackModel. Each widget is made by its accessor on first call, so setupUI() only calls them
 * in order and layoutForm() places them again whenever the view is resized. The text is held to
 * kMaxLength in two places: eventFilter() refuses key, input-method and drop edits that would pass
 * it, and textViewDidChange() puts the last accepted text back when an edit arrives another way.
 * m_submitting blocks a second submission until an answer comes.
 */
#include "personal/QNFeedbackViewController.h"

#include "core/foundation/ColorHelpers.h"
#include "core/net/QNReplyEnvelope.h"
#include "core/services/QNStatisticsModel.h"
#include "core/services/QNStatusHUD.h"
#include "personal/model/QNFeedbackModel.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Fonts.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "platform/ui/NavigationController.h"
#include "platform/ui/ScreenFocus.h"
#include "platform/ui/ScrollView.h"
#include "platform/ui/TapGestureRecognizer.h"
#include "ui/QNTextField.h"
#include "ui/QNTextView.h"

#include <QClipboard>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QResizeEvent>
#include <QTextCursor>

namespace {
const QString kPlaceholder = QStringLiteral("感谢您的意见，帮助Velko更好！");
constexpr int kMargin = 15;
constexpr int kFieldHeight = 34;

// Takes a hex colour text such as "7a7a7a".
QColor hex(const char *text)
{
    return qn::colorWithHexString(QString::fromLatin1(text));
}

// delay is in seconds before the error goes away.
void showHUDError(const QString &text, double delay)
{
    QNStatusHUD::shared().showErrorWithStatus(text);
    QNStatusHUD::shared().dismissWithDelay(delay);
}

Label *caption(const QString &text, QWidget *parent, const char *name)
{
    auto *label = new Label(text, parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextAlignment(Qt::AlignCenter);
    label->setTextColor(hex("7a7a7a"));
    label->setFont(Fonts::systemFontOfSize(15));
    label->show();
    return label;
}

QNTextField *field(const QString &placeholder, QWidget *parent, const char *name)
{
    auto *f = new QNTextField(parent);
    f->setObjectName(QString::fromLatin1(name));
    f->setPlaceholders(placeholder);
    f->setPlaceholderColor(QStringLiteral("b6b6b6"));
    f->setFontSize(W(14));
    // The corner radius is 15% of the field's height: 34 × 0.15 = 5.1 pixels.
    f->setStyleSheet(QStringLiteral("QLineEdit { background: white; border: none; border-radius: %1px; }")
                         .arg(kFieldHeight * 0.15));
    f->show();
    return f;
}
} // namespace

QNFeedbackViewController::QNFeedbackViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNFeedbackViewController::~QNFeedbackViewController() = default;

void QNFeedbackViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    configureNavigationBar();
    setupUI();
    // Any tap on the scroll view that lands outside the inputs and the button takes focus away
    // from the inputs.
    auto *tap = new TapGestureRecognizer(scroollView(), this);
    tap->addTarget(this, [this](GestureRecognizer *recognizer) {
        // Taps on the inputs and the button are theirs.
        QWidget *hit = scroollView()->childAt(recognizer->location().toPoint());
        // The walk runs up through the hit widget's ancestors, so a tap on an inner part of an
        // input still counts as a tap on that input.
        for (QWidget *w = hit; w; w = w->parentWidget()) {
            if (w == m_titleField || w == m_phoneField || w == m_feedbackView || w == m_submitButton)
                return;
        }
        tapGestureTouched();
    });
}

void QNFeedbackViewController::configureNavigationBar()
{
    setTitle(QStringLiteral("意见反馈"));
    QPalette pal = view()->palette();
    pal.setColor(QPalette::Window, hex("e6e6e6"));
    view()->setPalette(pal);
    view()->setAutoFillBackground(true);
}

ScrollView *QNFeedbackViewController::scroollView()
{
    if (!m_scroollView) {
        m_scroollView = new ScrollView(view());
        m_scroollView->setObjectName(QStringLiteral("scroollView"));
        m_scroollView->setAlwaysBounceVertical(true);
        m_scroollView->show();
        // Installed once, when the scroll view is first made; the filter relays the form on each
        // resize of the view.
        view()->installEventFilter(this);
    }
    return m_scroollView;
}

QWidget *QNFeedbackViewController::backgroundView()
{
    if (!m_backgroundView) {
        m_backgroundView = new QWidget(scroollView()->contentView());
        m_backgroundView->setObjectName(QStringLiteral("backgroundView"));
        m_backgroundView->setStyleSheet(QStringLiteral("#backgroundView { background: white; border-radius: 4px; }"));
        m_backgroundView->setAttribute(Qt::WA_StyledBackground);
        m_backgroundView->show();
    }
    return m_backgroundView;
}

Label *QNFeedbackViewController::titleLabel()
{
    if (!m_titleLabel)
        m_titleLabel = caption(QStringLiteral("您的主题"), scroollView()->contentView(), "titleLabel");
    return m_titleLabel;
}

Label *QNFeedbackViewController::phoneLabel()
{
    if (!m_phoneLabel)
        m_phoneLabel = caption(QStringLiteral("联系方式"), scroollView()->contentView(), "phoneLabel");
    return m_phoneLabel;
}

Label *QNFeedbackViewController::feedbackLabel()
{
    if (!m_feedbackLabel)
        m_feedbackLabel = caption(QStringLiteral("意见反馈"), scroollView()->contentView(), "feedbackLabel");
    return m_feedbackLabel;
}

Label *QNFeedbackViewController::countLabel()
{
    if (!m_countLabel) {
        // Before any typing the count shows the full allowance.
        m_countLabel = new Label(QStringLiteral("%1字").arg(kMaxLength), backgroundView());
        m_countLabel->setObjectName(QStringLiteral("countLabel"));
        m_countLabel->setTextAlignment(Qt::AlignCenter);
        m_countLabel->setTextColor(hex("b6b6b6"));
        m_countLabel->setFont(Fonts::systemFontOfSize(15));
        m_countLabel->setEnabled(false);
        m_countLabel->show();
    }
    return m_countLabel;
}

QNTextField *QNFeedbackViewController::titleField()
{
    if (!m_titleField)
        m_titleField = field(QStringLiteral("请填写您的主题"), scroollView()->contentView(), "titleField");
    return m_titleField;
}

QNTextField *QNFeedbackViewController::phoneField()
{
    if (!m_phoneField)
        m_phoneField = field(QStringLiteral("请填写您的手机／邮箱"), scroollView()->contentView(), "phoneField");
    return m_phoneField;
}

QNTextView *QNFeedbackViewController::feedbackView()
{
    if (!m_feedbackView) {
        // A child of the white panel, so its geometry is in the panel's coordinates.
        m_feedbackView = new QNTextView(backgroundView());
        m_feedbackView->setObjectName(QStringLiteral("feedbackView"));
        m_feedbackView->setPlaceholder(kPlaceholder);
        m_feedbackView->setPlaceholderColor(hex("b6b6b6"));
        m_feedbackView->setFrameStyle(0);
        m_feedbackView->setAcceptRichText(false);
        // The filter checks each insertion before the text view sees it.
        m_feedbackView->installEventFilter(this);
        connect(m_feedbackView, &QTextEdit::textChanged, this, &QNFeedbackViewController::textViewDidChange);
        m_feedbackView->show();
    }
    return m_feedbackView;
}

Button *QNFeedbackViewController::submitButton()
{
    if (!m_submitButton) {
        m_submitButton = new Button(QStringLiteral("提交"), scroollView()->contentView());
        m_submitButton->setObjectName(QStringLiteral("submitButton"));
        m_submitButton->setBackgroundColor(hex("00a0e9"));
        m_submitButton->setTitleColor(Qt::white);
        m_submitButton->setTitleFont(Fonts::systemFontOfSize(18));
        m_submitButton->setCornerRadius(40 * 0.15);
        m_submitButton->setKeyboardRole(Button::FormAction);
        connect(m_submitButton, &Button::clicked, this, &QNFeedbackViewController::submitButtonTouched);
        m_submitButton->show();
    }
    return m_submitButton;
}

void QNFeedbackViewController::setupUI()
{
    titleLabel();
    titleField();
    phoneLabel();
    phoneField();
    feedbackLabel();
    backgroundView();
    feedbackView();
    countLabel();
    submitButton();
    layoutForm();
    // Every accessor has run by now, so these are the widgets already made.
    ScreenFocus::setTabOrder({titleField(), phoneField(), feedbackView(), submitButton()});
}

void QNFeedbackViewController::layoutForm()
{
    ScrollView *scroll = scroollView();
    scroll->setGeometry(view()->rect());
    const int width = scroll->width();
    // QRect::bottom() is top + height - 1, so the +1 gives the first free row: a caption at 17 and
    // 18 high returns 35, and its field goes at 47.
    auto placeCaption = [](Label *label, int top) {
        const QSize size = label->sizeThatFits();
        label->setGeometry(kMargin, top, size.width(), size.height());
        return label->geometry().bottom() + 1;
    };
    int y = placeCaption(titleLabel(), 17);
    titleField()->setGeometry(kMargin, y + 12, width - 2 * kMargin, kFieldHeight);
    y = placeCaption(phoneLabel(), titleField()->geometry().bottom() + 1 + 22);
    phoneField()->setGeometry(kMargin, y + 12, width - 2 * kMargin, kFieldHeight);
    y = placeCaption(feedbackLabel(), phoneField()->geometry().bottom() + 1 + 22);
    // The panel takes 40% of the scroll view's height, with corners of 2% of that: 500 high gives
    // a 200 panel with 4-pixel corners.
    const int panelHeight = qRound(scroll->height() * 0.4);
    backgroundView()->setGeometry(kMargin, y + 12, width - 2 * kMargin, panelHeight);
    backgroundView()->setStyleSheet(QStringLiteral("#backgroundView { background: white; border-radius: %1px; }")
                                        .arg(qRound(panelHeight * 0.02)));
    const QRect panel = backgroundView()->rect();
    // The text view is inset 6 pixels from the left and leaves 35 pixels at the bottom for the
    // count; qMax keeps a short panel from giving a negative height.
    feedbackView()->setGeometry(6, 0, panel.width() - 6, qMax(0, panel.height() - 35));
    const QSize count = countLabel()->sizeThatFits();
    countLabel()->setGeometry(panel.width() - kMargin - count.width(), panel.height() - 10 - count.height(),
                              count.width(), count.height());
    const QRect panelFrame = backgroundView()->geometry();
    // right() + 1 - kMargin comes to width - 30, so the button is exactly as wide as the panel.
    submitButton()->setGeometry(kMargin, panelFrame.bottom() + 1 + 45, panelFrame.right() + 1 - kMargin, 40);
    scroll->setContentSize(QSizeF(width, submitButton()->geometry().bottom() + 1 + 30));
}

// The test is the whole current length plus the inserted text; rangeLength takes no part in it.
bool QNFeedbackViewController::shouldChangeText(int rangeLength, const QString &replacement) const
{
    Q_UNUSED(rangeLength)
    const qsizetype current = m_feedbackView ? m_feedbackView->toPlainText().size() : 0;
    return current + replacement.size() <= kMaxLength;
}

bool QNFeedbackViewController::eventFilter(QObject *watched, QEvent *event)
{
    // m_scroollView is checked so a resize before the form exists builds nothing.
    if (watched == view() && event->type() == QEvent::Resize && m_scroollView)
        layoutForm();
    if (watched == m_feedbackView) {
        // The selection is taken before the switch, as the event has not changed the text yet.
        const int selected = int(m_feedbackView->textCursor().selectedText().size());
        QString inserted;
        bool edit = false;
        switch (event->type()) {
        case QEvent::KeyPress: {
            auto *key = static_cast<QKeyEvent *>(event);
            // A paste shortcut is measured by the clipboard's whole text.
            if (key->matches(QKeySequence::Paste)) {
                inserted = QGuiApplication::clipboard()->text();
                edit = true;
            } else if (!key->text().isEmpty() && key->text().at(0).isPrint()) {
                inserted = key->text();
                edit = true;
            } else if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
                inserted = QStringLiteral("\n");
                edit = true;
            }
            break;
        }
        case QEvent::InputMethod:
            // Only committed input-method text is counted; an empty commit is no edit.
            inserted = static_cast<QInputMethodEvent *>(event)->commitString();
            edit = !inserted.isEmpty();
            break;
        case QEvent::Drop:
            // A drop with no text still counts as an edit of nothing, and passes while the text is
            // within the limit.
            if (const QMimeData *mime = static_cast<QDropEvent *>(event)->mimeData())
                inserted = mime->text();
            edit = true;
            break;
        default:
            break;
        }
        // Returning true swallows the event, so the text view never receives it.
        if (edit && !shouldChangeText(selected, inserted))
            return true; // refused: nothing changes
    }
    return QNBaseViewController::eventFilter(watched, event);
}

void QNFeedbackViewController::textViewDidChange()
{
    // setText() below fires textChanged again; the flag makes that call return at once.
    if (m_reverting)
        return;
    QNTextView *textView = feedbackView();
    const QString text = textView->toPlainText();
    if (text.size() > kMaxLength) {
        // An edit that came by another way (a menu's paste) is undone as a whole.
        m_reverting = true;
        // The cursor goes back near where it was, but never past the end of the restored text.
        const int position = qMin(int(m_acceptedText.size()), textView->textCursor().position());
        textView->setText(m_acceptedText);
        QTextCursor cursor = textView->textCursor();
        cursor.setPosition(qMin(position, int(m_acceptedText.size())));
        textView->setTextCursor(cursor);
        m_reverting = false;
        return;
    }
    // Only text within the limit becomes the text to restore to.
    m_acceptedText = text;
    // The count shows the characters left.
    countLabel()->setText(QStringLiteral("%1字").arg(kMaxLength - text.size()));
    const QRect panel = backgroundView()->rect();
    const QSize count = countLabel()->sizeThatFits();
    countLabel()->setGeometry(panel.width() - kMargin - count.width(), panel.height() - 10 - count.height(),
                              count.width(), count.height());
    // The placeholder is cleared while there is text and comes back when the text is emptied.
    textView->setPlaceholder(text.isEmpty() ? kPlaceholder : QString());
}

bool QNFeedbackViewController::validateInput()
{
    // Fields are checked in order and only the first empty one is reported; text made only of
    // blanks is not empty and passes.
    if (titleField()->text().isEmpty()) {
        showHUDError(QStringLiteral("请您输入主题"), 1.0);
        return false;
    }
    if (phoneField()->text().isEmpty()) {
        showHUDError(QStringLiteral("请您输入联系方式"), 1.0);
        return false;
    }
    if (feedbackView()->toPlainText().isEmpty()) {
        showHUDError(QStringLiteral("意见反馈不能为空哦"), 1.0);
        return false;
    }
    return true;
}

void QNFeedbackViewController::submitButtonTouched()
{
    // A tap while a submission is waiting does nothing.
    if (m_submitting || !validateInput())
        return;
    m_submitting = true;
    showProgress(QStringLiteral("提交中..."));
    const QVariantMap parameters = {{QStringLiteral("title"), titleField()->text()},
                                    {QStringLiteral("contact"), phoneField()->text()},
                                    {QStringLiteral("content"), feedbackView()->toPlainText()}};
    // Both answers may arrive after the controller is gone; each use of it is guarded, while the
    // HUD and statistics calls run regardless.
    QPointer<QNFeedbackViewController> self(this);
    QNFeedbackModel::loadFeedbackInfo(
        parameters,
        [self](const QJsonValue &reply) {
            if (self)
                self->progressAnswered();
            // A failed reply clears m_submitting and shows the server's message, or a general one
            // when it sends none.
            const QNReplyEnvelope envelope = QNReplyEnvelope::fromObject(reply);
            if (!envelope.isSuccess()) {
                if (self)
                    self->m_submitting = false;
                // Not taken: the texts stay for another try.
                showHUDError(envelope.msg.isEmpty() ? QStringLiteral("提交失败，请您重新提交") : envelope.msg, 2.0);
                return;
            }
            QNStatusHUD::shared().showSuccessWithStatus(QStringLiteral("提交成功"));
            QNStatusHUD::shared().dismissWithDelay(2.0);
            // On success m_submitting stays set, and the form leaves by popping back to the root
            // when there is a navigation controller.
            if (self) {
                if (NavigationController *nav = self->navigationController())
                    nav->popToRootViewControllerAnimated(true);
            }
            QNStatisticsModel::sharedStatisticsModel().reportFeedbackAction();
        },
        [self](const Error &error) {
            // Both kinds of error free the button for another try.
            if (self) {
                self->progressAnswered();
                self->m_submitting = false;
            }
            // Sent, and the answer lost: the server may well have it, and a second
            // submission would post it twice. The texts stay, for the user to judge.
            if (isOutcomeUnknown(error)) {
                QNStatusHUD::shared().showNote(QStringLiteral("提交结果未知，意见可能已送达"));
                return;
            }
            showHUDError(QStringLiteral("提交失败，请您重新提交"), 2.0);
        });
}

// Clearing focus on all three inputs ends any editing, whichever input had it.
void QNFeedbackViewController::tapGestureTouched()
{
    titleField()->clearFocus();
    phoneField()->clearFocus();
    feedbackView()->clearFocus();
}
