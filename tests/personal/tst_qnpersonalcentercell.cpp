/*
 * Checks the personal-center row cell: setItem takes a shared model record, and the record's
 * accessory type and detail text decide whether the arrow, the switch and the detail label are
 * shown, with fixed positions in a 375 by 50 cell. The reminder switch writes its state to user
 * defaults under kShouldStartRemind, schedules or cancels the daily notification, and then calls
 * the record's switch callback. init creates the test home and resets the shared scheduler before
 * the cell; cleanup tears them down in the reverse order.
 */
#include "core/services/QNLifeCycleConstants.h"
#include "core/services/QNRemindEngine.h"
#include "personal/QNPersonalCenterCell.h"
#include "personal/QNPersonalCenterItemModel.h"
#include "platform/foundation/LocalNotificationScheduler.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/Images.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QtTest>

namespace {
// Every record has the same image and "关于" text; a missing detail stays a null QString, which is
// what hides the detail label.
std::shared_ptr<QNPersonalCenterItemModel> item(int accessory, const QString &detail = QString())
{
    auto record = std::make_shared<QNPersonalCenterItemModel>();
    record->setImage(Images::named(QStringLiteral("personal_center_about")));
    record->setMainText(QStringLiteral("关于"));
    record->setDetailText(detail);
    record->setAccessoryType(accessory);
    return record;
}
} // namespace

class tst_QNPersonalCenterCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void showsWhatTheRecordCallsFor_data();
    void showsWhatTheRecordCallsFor();
    void reuseDropsTheOldParts();
    void reminderSwitch();
    void reminderSwitchAfterRestart_data();
    void reminderSwitchAfterRestart();

private:
    std::unique_ptr<TestHome> m_home;
    std::unique_ptr<QNPersonalCenterCell> m_cell;
};

void tst_QNPersonalCenterCell::init()
{
    m_home = std::make_unique<TestHome>();
    // Resetting the shared scheduler keeps notifications scheduled by earlier tests out of the
    // counts.
    LocalNotificationScheduler::resetShared();
    m_cell = std::make_unique<QNPersonalCenterCell>();
    m_cell->resize(375, 50);
    m_cell->show();
}

void tst_QNPersonalCenterCell::cleanup()
{
    m_cell.reset();
    LocalNotificationScheduler::resetShared();
    m_home.reset();
}

void tst_QNPersonalCenterCell::showsWhatTheRecordCallsFor_data()
{
    QTest::addColumn<int>("accessory");
    QTest::addColumn<QString>("detail");
    QTest::addColumn<bool>("arrow");
    QTest::addColumn<bool>("toggle");
    // Accessory 0 shows nothing, 1 the arrow and 3 the switch; 2 shows neither arrow nor switch.
    QTest::newRow("nothing") << 0 << QString() << false << false;
    QTest::newRow("arrow") << 1 << QString() << true << false;
    QTest::newRow("switch with badge") << 3 << QStringLiteral("每日10:30提醒") << false << true;
    QTest::newRow("unknown accessory") << 2 << QString() << false << false;
}

void tst_QNPersonalCenterCell::showsWhatTheRecordCallsFor()
{
    QFETCH(int, accessory);
    QFETCH(QString, detail);
    QFETCH(bool, arrow);
    QFETCH(bool, toggle);
    m_cell->setItem(item(accessory, detail));
    QCOMPARE(m_cell->funcNameLabel()->text(), QStringLiteral("关于"));
    QCOMPARE(m_cell->imgView()->geometry(), QRect(15, 12, 25, 25));
    QCOMPARE(m_cell->funcNameLabel()->x(), 50);
    QCOMPARE(m_cell->indicator()->isVisibleTo(m_cell.get()), arrow);
    QCOMPARE(m_cell->kswitch()->isVisibleTo(m_cell.get()), toggle);
    // The detail label is shown exactly when the detail is not null.
    QCOMPARE(m_cell->detailLabel()->isVisibleTo(m_cell.get()), !detail.isNull());
    if (arrow)
        QCOMPARE(m_cell->indicator()->geometry(), QRect(375 - 15 - 7, 17, 7, 16));
    if (!detail.isNull()) {
        QCOMPARE(m_cell->detailLabel()->text(), detail);
        QCOMPARE(m_cell->detailLabel()->size(), QSize(100, 20));
        // right() + 1 is the first pixel after the name label, so the detail starts 15 px past it.
        QCOMPARE(m_cell->detailLabel()->x(), m_cell->funcNameLabel()->geometry().right() + 1 + 15);
    }
}

void tst_QNPersonalCenterCell::reuseDropsTheOldParts()
{
    m_cell->setItem(item(3, QStringLiteral("每日10:30提醒")));
    // The second record, with an arrow and no detail, must hide the switch and detail left from
    // the first.
    m_cell->setItem(item(1));
    QVERIFY(m_cell->indicator()->isVisibleTo(m_cell.get()));
    QVERIFY(!m_cell->kswitch()->isVisibleTo(m_cell.get()));
    QVERIFY(!m_cell->detailLabel()->isVisibleTo(m_cell.get()));
}

// Off on a first launch; on stores the choice and schedules the 10:30 reminder,
// off cancels it; the record hears of each change once, after the store.
void tst_QNPersonalCenterCell::reminderSwitch()
{
    auto record = item(3);
    QList<bool> heard;
    QList<bool> storedWhenHeard;
    // Records the stored value at the moment the callback runs, proving the store happens before
    // the record is told.
    record->setSwitchValueChanged([&](bool on) {
        heard << on;
        storedWhenHeard << UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kShouldStartRemind));
    });
    m_cell->setItem(record);
    // A fresh test home stores no choice, so the switch starts off.
    QVERIFY(!m_cell->kswitch()->isOn());

    m_cell->kswitch()->toggle();
    QVERIFY(UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kShouldStartRemind)));
    const QList<LocalNotification> scheduled = LocalNotificationScheduler::shared().scheduledLocalNotifications();
    QCOMPARE(scheduled.size(), 1);
    QCOMPARE(scheduled.first().alertBody, QNRemindEngine::reminderText());
    // The one scheduled reminder fires at 10:30 with the reminder text.
    QCOMPARE(scheduled.first().fireDate.time(), QTime(10, 30));

    m_cell->kswitch()->toggle();
    QVERIFY(!UserDefaults::standardUserDefaults().boolForKey(QString::fromLatin1(kShouldStartRemind)));
    QVERIFY(LocalNotificationScheduler::shared().scheduledLocalNotifications().isEmpty());
    QCOMPARE(heard, (QList<bool>{true, false}));
    QCOMPARE(storedWhenHeard, (QList<bool>{true, false}));

    // A new row starts from the stored choice.
    UserDefaults::standardUserDefaults().setBool(true, QString::fromLatin1(kShouldStartRemind));
    QNPersonalCenterCell other;
    other.resize(375, 50);
    other.setItem(item(3));
    // A new cell reads the stored choice rather than starting off.
    QVERIFY(other.kswitch()->isOn());
}

void tst_QNPersonalCenterCell::reminderSwitchAfterRestart_data()
{
    QTest::addColumn<bool>("on");
    QTest::newRow("turned on") << true;
    QTest::newRow("turned on, then off") << false;
}

// The choice made on the switch is what the row shows after the defaults file
// was written and read again, as on the next start: the switch's track is
// painted in its on-tint only when the reminder is on.
void tst_QNPersonalCenterCell::reminderSwitchAfterRestart()
{
    QFETCH(bool, on);
    m_cell->setItem(item(3, QStringLiteral("每日10:30提醒")));
    // One toggle leaves the reminder on; a second one turns it off again.
    m_cell->kswitch()->toggle();
    if (!on)
        m_cell->kswitch()->toggle();
    m_cell.reset();
    // The cell is destroyed first, then the home writes and rereads its defaults as on a new
    // start.
    m_home->restart();

    QNPersonalCenterCell reopened;
    reopened.resize(375, 50);
    reopened.setItem(item(3, QStringLiteral("每日10:30提醒")));
    reopened.show();
    // Waiting for exposure makes the grab below contain the painted switch.
    QVERIFY(QTest::qWaitForWindowExposed(&reopened));
    QCOMPARE(reopened.kswitch()->isOn(), on);

    const QImage painted = reopened.grab().toImage();
    // The switch's geometry is relative to the content view, so it is moved into cell coordinates
    // before sampling.
    const QRect track = reopened.kswitch()->geometry().translated(reopened.contentView()->pos());
    int tinted = 0;
    for (int y = track.top(); y <= track.bottom(); ++y)
        for (int x = track.left(); x <= track.right(); ++x)
            tinted += painted.pixelColor(x, y) == QColor(0x24, 0x7c, 0xe2);
    // More than a tenth of the track must be tinted when on: for a 50 by 30 track, more than 150
    // pixels.
    QCOMPARE(tinted > track.width() * track.height() / 10, on);
}

VELKO_TEST_MAIN(tst_QNPersonalCenterCell)
#include "tst_qnpersonalcentercell.moc"
