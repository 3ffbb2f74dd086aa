/*
 * Helpers for account-screen tests built on ScreenFixture. setUp builds the base fixture and shows
 * the stack. The remaining helpers build the status-HUD call lists a test expects, a reply that
 * drops the connection, and a tap at a button's centre.
 */
#include "support/AccountScreenFixture.h"

#include <QAbstractButton>
#include <QtTest>

void AccountScreenFixture::setUp(const QString &rootTitle)
{
    // QVERIFY returns from setUp on failure, so showStack never runs after a failed base setup.
    QVERIFY(ScreenFixture::setUp());
    QVERIFY(showStack(rootTitle));
}

int AccountScreenFixture::accountRequests(const QByteArray &path) const
{
    return requests(QStringLiteral("account"), path).size();
}

QList<AccountScreenFixture::Call> AccountScreenFixture::errorShown(const QString &text, double delay)
{
    return {{QNRecordingStatusHUD::Failure, text, 0.0}, {QNRecordingStatusHUD::DismissWithDelay, QString(), delay}};
}

QList<AccountScreenFixture::Call> AccountScreenFixture::noteShown(const QString &text, double delay)
{
    return {{QNRecordingStatusHUD::Info, text, 0.0}, {QNRecordingStatusHUD::DismissWithDelay, QString(), delay}};
}

ScriptedReply AccountScreenFixture::connectionReset()
{
    ScriptedReply reply;
    reply.closeWithoutReply = true;
    return reply;
}

void AccountScreenFixture::tap(QAbstractButton *button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}
