#include "core/account/QNAuthManagementEngine.h"
#include "personal/QNPersonalCenterControlCell.h"
#include "personal/model/QNScoreItem.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/TestHome.h"
#include "support/TestMain.h"

#include <QJsonObject>
#include <QtTest>

class tst_QNPersonalCenterControlCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void buttonsReportTheirTags();
    void scoreItemShowsTheResult();

private:
    std::unique_ptr<TestHome> m_home;
};

void tst_QNPersonalCenterControlCell::init()
{
    m_home = std::make_unique<TestHome>();
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.cleanStoredData();
    engine.setLoginState(QNLoginStateNotLoggedIn);
}

void tst_QNPersonalCenterControlCell::cleanup()
{
    QNAuthManagementEngine::sharedEngine().setLoginState(QNLoginStateNotLoggedIn);
    m_home.reset();
}

void tst_QNPersonalCenterControlCell::buttonsReportTheirTags()
{
    QNPersonalCenterControlCell cell;
    cell.resize(375, 105);
    QList<int> tags;
    cell.setControlCellButtonTouchedBlock([&tags](int tag) { tags << tag; });
    cell.scoreButton()->click();
    cell.pushButton()->click();
    cell.signButton()->click();
    QCOMPARE(tags, (QList<int>{1, 0, 2}));
    QCOMPARE(cell.selectionStyle(), TableViewCell::SelectionStyle::None);
}

// A sign-in shows its balance and "已签到" at once; a layout pass then takes
// them from the engine, which the sign-in has updated.
void tst_QNPersonalCenterControlCell::scoreItemShowsTheResult()
{
    QNAuthManagementEngine &engine = QNAuthManagementEngine::sharedEngine();
    engine.setLoginState(QNLoginStateLoggedIn);
    engine.setScore(QStringLiteral("120"));
    QNPersonalCenterControlCell cell;
    cell.resize(375, 105);
    cell.layoutSubviews();
    QCOMPARE(cell.scoreLabel()->text(), QStringLiteral("现在积分:120"));
    QCOMPARE(cell.signLabel()->text(), QStringLiteral("签到"));

    cell.setScoreItem(QNScoreItem(QJsonObject{{QStringLiteral("score"), 125}}));
    QCOMPARE(cell.scoreLabel()->text(), QStringLiteral("现在积分:125"));
    QCOMPARE(cell.signLabel()->text(), QStringLiteral("已签到"));
    QCOMPARE(cell.signImageName(), QStringLiteral("personal_center_subscribed"));
    // Centred under their buttons.
    QCOMPARE(cell.scoreLabel()->geometry().center().x(), cell.scoreButton()->geometry().center().x());
}

VELKO_TEST_MAIN(tst_QNPersonalCenterControlCell)
#include "tst_qnpersonalcentercontrolcell.moc"
