#pragma once

#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"
#include "ui/QNBaseViewController.h"

#include <QPointer>

class Switch;
class TableView;

// "直播推送": which of the two editor personas may send pushes. The switches start
// from the push model's filter as the device holds it, take the server's as soon as
// it has been read (unless the user has changed a switch meanwhile), and hand every
// change to the push model, which re-registers the device's tags when they change.
class QNPersonalPushViewController : public QNBaseViewController, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    explicit QNPersonalPushViewController(QObject *parent = nullptr);
    ~QNPersonalPushViewController() override;

    TableView *tableView();
    bool enableChangesBoy() const { return m_enableChangesBoy; }
    void setEnableChangesBoy(bool enable) { m_enableChangesBoy = enable; }
    bool enableEmergencyBoy() const { return m_enableEmergencyBoy; }
    void setEnableEmergencyBoy(bool enable) { m_enableEmergencyBoy = enable; }

    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    qreal heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    qreal heightForFooterInSection(TableView *tableView, int section) override;

    // The switches' value-changed actions.
    void switchChangesBoyTouched(bool on);
    void switchEmergencyBoyTouched(bool on);

protected:
    void viewDidLoad() override;

private:
    // Sets both positions from a sender filter; a value outside 0 to 3 leaves them.
    void showAuthorFilter(unsigned authorFilter);
    Switch *makeSwitch(bool on, void (QNPersonalPushViewController::*action)(bool));

    QPointer<TableView> m_tableView;
    bool m_enableChangesBoy = false;
    bool m_enableEmergencyBoy = false;
};
