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

protected:
    void viewDidLoad() override;
    void viewWillAppear(bool animated) override;
};
