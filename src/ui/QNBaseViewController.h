#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>

#include <functional>
#include <optional>

// Base of the application's full screens: a white background, the status HUD's dark
// style (renewed for the whole process whenever a screen loads), a theme hook run on
// every appearance, light status-bar content, the two-line navigation title and the
// share targets the share sheet offers. Subclasses overriding viewDidLoad() or
// viewWillAppear() call the base first.
class QNBaseViewController : public ViewController
{
    Q_OBJECT
public:
    enum class StatusBarStyle { Default, LightContent };

    explicit QNBaseViewController(QObject *parent = nullptr);

    virtual StatusBarStyle preferredStatusBarStyle() const { return StatusBarStyle::LightContent; }
    virtual void applyThemeStyle() {}

    // Shows the title in the bar as a label: one line as the bar's title, or the first line
    // as the bar's title and the remaining lines below it in the 12-point system font.
    void configureTwoLinesTitle();

    // Parallel lists, asked afresh on every call: WeChat's two targets when WeChat is
    // installed, QQ's two when QQ is, then Weibo and copying the link.
    QStringList shareTypeTitles() const;
    QStringList shareTypeImages() const;

    // Sets what every share target shows beside the posted text, all of it at once:
    // the social service keeps this content for the whole run, so a share that set
    // only part of it would carry what an earlier screen left there. WeChat (chat and
    // moments) and QQ (friends and Zone) show a card titled `cardTitle` that opens
    // `cardLink`; Weibo attaches `weiboURL` and shows no title.
    static void setShareContent(const QString &cardTitle, const QString &cardLink, const QString &weiboURL);

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
    void viewWillDisappear(bool animated) override;

    // A spinner in the status HUD with `text` stands for a request of this screen that
    // is out. It has no end of its own, so it goes whenever the screen is left, lest it
    // stay over the screens the user goes to, and comes back with the screen while the
    // request is still out; the request goes on meanwhile, and its outcome's message
    // replaces the spinner wherever the user is. showProgress() puts the spinner up;
    // keepProgress() takes on one that whoever sent the request put up itself.
    // `stillOut`, when given, says whether the request still counts (one superseded
    // by another screen's brings no outcome, and its spinner is not shown again).
    void showProgress(const QString &text, std::function<bool()> stillOut = {});
    void keepProgress(const QString &text, std::function<bool()> stillOut = {});
    // The request is answered: its outcome's message is on its way (call this before
    // showing it, so that leaving the screen does not take the message away).
    void progressAnswered();
    bool isProgressOut() const;

private:
    struct Progress {
        QString text;
        std::function<bool()> stillOut;
    };
    std::optional<Progress> m_progress;
};
