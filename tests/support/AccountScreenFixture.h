#pragma once

#include "support/ScreenFixture.h"

#include <QList>
#include <QString>

class QAbstractButton;

// What a test of an account screen starts from: a screen fixture whose window
// shows a stack with a root screen to push onto, and helpers for what the account
// screens say and send.
class AccountScreenFixture : public ScreenFixture
{
public:
    using Call = QNRecordingStatusHUD::Call;

    // Builds everything; a failed check ends the calling test (check QTest::currentTestFailed()).
    void setUp(const QString &rootTitle);

    // Requests on the account server's role to `path` ("/callback/login").
    int accountRequests(const QByteArray &path) const;

    // What the user sees of an error: the text, dismissed after `delay` seconds.
    static QList<Call> errorShown(const QString &text, double delay = 2.0);
    // What the user sees of a note (an outcome that cannot be known): the text, dismissed
    // after `delay` seconds.
    static QList<Call> noteShown(const QString &text, double delay = 3.0);
    // A connection closed without an answer.
    static ScriptedReply connectionReset();
    static void tap(QAbstractButton *button);
};
