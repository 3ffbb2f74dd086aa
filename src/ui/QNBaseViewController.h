#pragma once

#include "platform/ui/ViewController.h"

#include <QStringList>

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
};
