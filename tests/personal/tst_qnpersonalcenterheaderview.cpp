#include "core/account/QNAuthManagementEngine.h"
#include "personal/QNPersonalCenterHeaderView.h"
#include "platform/foundation/NotificationCenter.h"
#include "platform/foundation/UserDefaults.h"
#include "platform/text/Images.h"
#include "platform/ui/ImageView.h"
#include "platform/ui/Label.h"
#include "support/PaintedText.h"
#include "support/PersonalStandInEnvironment.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QtTest>

class tst_QNPersonalCenterHeaderView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void looks_data();
    void looks();
    void restFrames();
    void longNameEndsInAnEllipsis_data();
    void longNameEndsInAnEllipsis();
    void defaultAvatarIsAPlainPortrait();
    void tapsReachTheCallback_data();
    void tapsReachTheCallback();
    void setAvatarURLString_data();
    void setAvatarURLString();
    void emptyAddressKeepsTheDefault();
    void logoutNotificationTurnsTheLook();
    void profileNotificationReadsTheStoredAddress();

private:
    QNPersonalCenterHeaderView *makeHeader();
    QString imageAddress(const QString &path) const;

    std::unique_ptr<PersonalStandInEnvironment> m_env;
    // Owns every header made in a test through Qt parenting.
    std::unique_ptr<QWidget> m_host;
    // Counts calls of the header's tap callback; zeroed in init.
    int m_taps = 0;
};

void tst_QNPersonalCenterHeaderView::init()
{
    m_env = std::make_unique<PersonalStandInEnvironment>();
    QVERIFY(m_env->isListening());
    m_host = std::make_unique<QWidget>();
    m_host->resize(375, 300);
    m_taps = 0;
}

void tst_QNPersonalCenterHeaderView::cleanup()
{
    m_host.reset();
    m_env.reset();
}

QNPersonalCenterHeaderView *tst_QNPersonalCenterHeaderView::makeHeader()
{
    // The header's callback only counts, so a test reads m_taps to learn which taps reached it.
    auto *header = new QNPersonalCenterHeaderView(QRect(0, 0, 375, 190), 190, 65, [this] { ++m_taps; }, m_host.get());
    // Shown so the header lays out and can take mouse clicks and be grabbed.
    m_host->show();
    return header;
}

QString tst_QNPersonalCenterHeaderView::imageAddress(const QString &path) const
{
    return m_env->server().baseAddress(QStringLiteral("image")) + path;
}

void tst_QNPersonalCenterHeaderView::looks_data()
{
    QTest::addColumn<int>("account"); // 0 none, 1 default avatar, 2 a photo, 3 no address
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("nameTaps");
    QTest::addColumn<bool>("photoBackground");
    QTest::addColumn<double>("overlay");
    QTest::newRow("logged out") << 0 << "登录／注册" << "登录后可享受更多特权" << true << false << 0.0;
    QTest::newRow("default avatar") << 1 << "velko演示" << "欢迎来到Velko" << false << false << 0.0;
    QTest::newRow("photo") << 2 << "velko演示" << "欢迎来到Velko" << false << true << 0.1;
    QTest::newRow("no address") << 3 << "velko演示" << "欢迎来到Velko" << false << false << 0.0;
}

void tst_QNPersonalCenterHeaderView::looks()
{
    QFETCH(int, account);
    QFETCH(QString, name);
    QFETCH(QString, description);
    QFETCH(bool, nameTaps);
    QFETCH(bool, photoBackground);
    QFETCH(double, overlay);
    // The account column picks how the demo account is signed in, or whether it is signed in at
    // all.
    if (account == 1)
        m_env->signInDemo();
    else if (account == 2)
        m_env->signInDemo(imageAddress(QStringLiteral("/velko/user/demo/a_1.jpg")));
    else if (account == 3)
        m_env->signInDemo(QStringLiteral(""));
    QNPersonalCenterHeaderView *header = makeHeader();
    QCOMPARE(header->userNameLabel()->text(), name);
    QCOMPARE(header->describeLabel()->text(), description);
    QCOMPARE(header->userNameTakesTaps(), nameTaps);
    QCOMPARE(header->transparentAlpha(), overlay);
    // A photo fills the blurred background and the avatar from the network. Without one, the
    // background is plain red and no image is loaded.
    if (photoBackground) {
        // The photo arrives, then shows blurred behind the overlay.
        QTRY_VERIFY(header->showsBackgroundImage() && !header->headerImageView()->isLoading());
        QTRY_VERIFY(!header->avatarImageView()->isLoading());
        // A name-less image is one loaded from an address, not a bundled image.
        QVERIFY(Images::nameOf(header->avatarImageView()->image()).isEmpty());
    } else {
        QTRY_VERIFY(!header->avatarImageView()->isLoading());
        QVERIFY(!header->showsBackgroundImage());
        QCOMPARE(header->headerImageView()->backgroundColor(), QColor(0xed, 0x32, 0x32));
    }
    // Accounts 0 and 3 fall back to the bundled default avatar. Account 1's default is served by
    // the demo servers, as the portrait test checks.
    if (account != 1 && account != 2)
        QCOMPARE(Images::nameOf(header->avatarImageView()->image()), QStringLiteral("personal_center_default_avatar"));
    Screenshot::save(m_host.get(), QStringLiteral("personal_header_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
}

void tst_QNPersonalCenterHeaderView::longNameEndsInAnEllipsis_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("elided");
    QTest::newRow("short") << QStringLiteral("velko演示") << false;
    // Sixteen characters still fit on the line; the twenty-four-character name does not.
    QTest::newRow("sixteen characters") << QStringLiteral("一二三四五六七八九十一二三四五六") << false;
    QTest::newRow("twenty-four characters") << QStringLiteral("涨停板敢死队长期追踪异动逻辑研究会会员第一名") << true;
    QTest::newRow("one long word") << QStringLiteral("averyveryverylongusernamefromweibo2016") << true;
    QTest::newRow("words") << QStringLiteral("the quick brown fox jumps over the lazy dog") << true;
}

// The name has one line under the avatar: a name too long for it ends in "…" on
// that line instead of stopping where the line is full.
void tst_QNPersonalCenterHeaderView::longNameEndsInAnEllipsis()
{
    QFETCH(QString, name);
    QFETCH(bool, elided);
    m_env->signInDemo();
    // Set before the header is made, so the header reads this name and not the demo account's.
    QNAuthManagementEngine::sharedEngine().setUsername(name);
    QNPersonalCenterHeaderView *header = makeHeader();
    // The host must be on screen before grab paints what a user sees.
    QVERIFY(QTest::qWaitForWindowExposed(m_host.get()));
    Label *label = header->userNameLabel();
    QCOMPARE(label->text(), name);
    QTRY_VERIFY(!header->avatarImageView()->isLoading());
    const QRect area(label->mapTo(m_host.get(), QPoint(0, 0)), label->size());
    const QImage shot = m_host->grab().toImage();
    // The reading looks for white ink on the header's red ground within the label's area.
    const PaintedText::Reading painted = PaintedText::read(shot, Qt::white, QColor(0xed, 0x32, 0x32), area);
    QVERIFY(painted.hasInk);
    QCOMPARE(painted.ellipsisColumn >= 0, elided);
    QVERIFY(!painted.touchesLeft && !painted.touchesRight);
    // One line, inside the label's height.
    QVERIFY(painted.lineHeight <= area.height());
    // Centred under the avatar.
    const int middle = (painted.firstInkColumn + painted.lastInkColumn) / 2;
    // The ink's middle column may lie at most 4 pixels from the label's centre.
    QVERIFY2(qAbs(middle - area.center().x()) <= 4, qPrintable(QString::number(middle)));
    // An elided name runs nearly full width: over three quarters of the label, 225 pixels for a
    // 300-wide label.
    if (elided)
        QVERIFY(painted.lastInkColumn - painted.firstInkColumn > area.width() * 3 / 4);
    Screenshot::save(m_host.get(), QStringLiteral("personal_header_name_") + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '_'));
}

// The default avatar the demo servers hand out looks like one: a figure in the
// middle of a plain ground (the same left and right, one colour in the corners).
void tst_QNPersonalCenterHeaderView::defaultAvatarIsAPlainPortrait()
{
    m_env->signInDemo();
    QNPersonalCenterHeaderView *header = makeHeader();
    QTRY_VERIFY(!header->avatarImageView()->isLoading());
    const QImage avatar = header->avatarImageView()->image().toImage();
    QVERIFY(!avatar.isNull());
    QVERIFY(Images::nameOf(header->avatarImageView()->image()).isEmpty());
    auto distance = [](QColor a, QColor b) {
        return qAbs(a.red() - b.red()) + qAbs(a.green() - b.green()) + qAbs(a.blue() - b.blue());
    };
    const int w = avatar.width();
    const int h = avatar.height();
    int unlike = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w / 2; ++x)
            unlike += distance(avatar.pixelColor(x, y), avatar.pixelColor(w - 1 - x, y)) > 48;
    // Fewer than one pixel in a hundred may differ from its mirror.
    QVERIFY2(unlike < w * h / 100, qPrintable(QStringLiteral("%1 pixels differ from their mirror image").arg(unlike)));
    // Corner and edge samples share the ground colour; a sample just above the middle must differ
    // from it.
    const QColor ground = avatar.pixelColor(2, 2);
    QVERIFY(distance(avatar.pixelColor(w - 3, 2), ground) < 24);
    QVERIFY(distance(avatar.pixelColor(2, h / 2), ground) < 24);
    QVERIFY(distance(avatar.pixelColor(w / 2, h * 2 / 5), ground) > 48); // the figure
    Screenshot::save(m_host.get(), QStringLiteral("personal_header_default_avatar_served"));
}

void tst_QNPersonalCenterHeaderView::restFrames()
{
    QNPersonalCenterHeaderView *header = makeHeader();
    QCOMPARE(header->contentFrame(), QRectF(0, 0, 375, 190));
    QCOMPARE(header->headerImageView()->geometry(), QRect(0, 0, 375, 190));
    // The 65-point avatar is centred across 375: (375 − 65) / 2 = 155.
    QCOMPARE(header->avatarImageView()->geometry(), QRect(155, 55, 65, 65));
    // The name and description labels are centred too: 38 + 300/2 and 88 + 200/2 both give 188.
    QCOMPARE(header->userNameLabel()->geometry(), QRect(38, 130, 300, 25));
    QCOMPARE(header->describeLabel()->geometry(), QRect(88, 152, 200, 20));
}

void tst_QNPersonalCenterHeaderView::tapsReachTheCallback_data()
{
    QTest::addColumn<bool>("loggedIn");
    QTest::addColumn<int>("nameTaps");
    // Logged out, a tap on the name reaches the callback. Logged in, it does not.
    QTest::newRow("logged out") << false << 1;
    QTest::newRow("logged in") << true << 0;
}

void tst_QNPersonalCenterHeaderView::tapsReachTheCallback()
{
    QFETCH(bool, loggedIn);
    QFETCH(int, nameTaps);
    if (loggedIn)
        m_env->signInDemo();
    QNPersonalCenterHeaderView *header = makeHeader();
    QTest::mouseClick(header->userNameLabel(), Qt::LeftButton);
    QCOMPARE(m_taps, nameTaps);
    QTest::mouseClick(header->avatarImageView(), Qt::LeftButton);
    // A tap on the avatar reaches the callback in both cases.
    QCOMPARE(m_taps, nameTaps + 1);
}

void tst_QNPersonalCenterHeaderView::setAvatarURLString_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("storedPath");
    // An address ending in "_1.jpg" is stored as given. Any other address, even one ending in
    // ".jpg", gets "_1.jpg" appended.
    QTest::newRow("ends with _1.jpg") << "/velko/user/upload/a3_1.jpg" << "/velko/user/upload/a3_1.jpg";
    QTest::newRow("ends with .jpg") << "/velko/user/upload/a3.jpg" << "/velko/user/upload/a3.jpg_1.jpg";
    QTest::newRow("no suffix") << "/velko/user/upload/a3" << "/velko/user/upload/a3_1.jpg";
}

void tst_QNPersonalCenterHeaderView::setAvatarURLString()
{
    QFETCH(QString, path);
    QFETCH(QString, storedPath);
    m_env->signInDemo();
    QNPersonalCenterHeaderView *header = makeHeader();
    header->setAvatarURLString(imageAddress(path));
    // The header keeps the address as set, while the engine, stored defaults and image view all
    // get the normalised one.
    QCOMPARE(header->avatarURLString(), imageAddress(path));
    const QString stored = imageAddress(storedPath);
    QCOMPARE(QNAuthManagementEngine::sharedEngine().photo(), stored);
    QCOMPARE(UserDefaults::standardUserDefaults().stringForKey(QString::fromLatin1(kUserAvatarURLStringInfoKey)), stored);
    QCOMPARE(header->avatarImageView()->imageURL(), QUrl(stored));
    // A set address also turns on the photo background, once the image arrives.
    QTRY_VERIFY(header->showsBackgroundImage());
}

void tst_QNPersonalCenterHeaderView::emptyAddressKeepsTheDefault()
{
    m_env->signInDemo();
    const QString before = QNAuthManagementEngine::sharedEngine().photo();
    QNPersonalCenterHeaderView *header = makeHeader();
    // An empty address changes neither the engine's photo nor the header's default look.
    header->setAvatarURLString(QString());
    QCOMPARE(QNAuthManagementEngine::sharedEngine().photo(), before);
    QCOMPARE(Images::nameOf(header->avatarImageView()->image()), QStringLiteral("personal_center_default_avatar"));
    QVERIFY(!header->showsBackgroundImage());
}

void tst_QNPersonalCenterHeaderView::logoutNotificationTurnsTheLook()
{
    m_env->signInDemo(imageAddress(QStringLiteral("/velko/user/demo/a_1.jpg")));
    QNPersonalCenterHeaderView *header = makeHeader();
    QTRY_VERIFY(header->showsBackgroundImage());
    // Checked with no wait after the call, so the header must turn to the logged-out look within
    // logout.
    QNAuthManagementEngine::sharedEngine().logout();
    QCOMPARE(header->userNameLabel()->text(), QStringLiteral("登录／注册"));
    QVERIFY(!header->showsBackgroundImage());
    QCOMPARE(header->transparentAlpha(), 0.0);
    QCOMPARE(Images::nameOf(header->avatarImageView()->image()), QStringLiteral("personal_center_default_avatar"));
    QVERIFY(header->userNameTakesTaps());
}

// A new profile's address is read after the account engine took the profile in,
// whichever observer hears of it first.
void tst_QNPersonalCenterHeaderView::profileNotificationReadsTheStoredAddress()
{
    m_env->signInDemo();
    QNPersonalCenterHeaderView *header = makeHeader();
    const QString fresh = imageAddress(QStringLiteral("/velko/user/upload/a9_1.jpg"));
    QObject late;
    // This observer is added after the header's own, so it may run after it. The header must still
    // end up with the photo this one stores.
    NotificationCenter::defaultCenter().addObserver(QString::fromLatin1(kAchieveUserInfoNotification), &late,
                                                    [fresh](const Notification &) {
                                                        QNAuthManagementEngine::sharedEngine().setPhoto(fresh);
                                                    });
    NotificationCenter::defaultCenter().post(QString::fromLatin1(kAchieveUserInfoNotification), nullptr,
                                             {{QString::fromLatin1(kUserSourceTypeKey), 4}});
    // Waited for, so the header may read the engine after every observer has run.
    QTRY_COMPARE(header->avatarURLString(), fresh);
    QCOMPARE(header->avatarImageView()->imageURL(), QUrl(fresh));
}

VELKO_TEST_MAIN(tst_QNPersonalCenterHeaderView)
#include "tst_qnpersonalcenterheaderview.moc"
