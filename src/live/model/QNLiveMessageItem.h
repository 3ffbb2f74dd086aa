#pragma once

#include "platform/text/AttributedString.h"
#include "platform/text/HTMLAttributedStringOptions.h"

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QMetaType>
#include <QPixmap>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>

// One message of the live feed: a short market message by one of the two editor
// personas, or a question the user sent. Holds the five values of the message as
// the server sent them and derives what the message cell shows from them.
//
// Records live in std::shared_ptr: the list model, the table and the composer all
// hold the same record. Two records with the same id are still two records; the
// list model is the one that keeps an id from appearing twice.
class QNLiveMessageItem
{
public:
    // Who wrote a message ("editor" of the message object).
    enum Author : quint64 {
        AuthorMe = 0,           // the user's own question (also: "editor" missing)
        AuthorBreakingNews = 1, // "突发君"
        AuthorUnusualMoves = 2, // "异动君"
    };

    // Adjusts the rendering options after the feed's defaults have been set;
    // whatever it sets replaces the default of the same meaning.
    using OptionsAdjuster = std::function<void(HTMLAttributedStringOptions &options)>;

    QNLiveMessageItem() = default;

    // A record from one decoded message object. "nid", "content" and "pub_time"
    // are taken as text (a number as its decimal text, so long numeric ids stay
    // exact); JSON null, arrays and objects there count as absent. "editor" is read
    // as an unsigned integer and "time" as a double, each from a number or from
    // the leading number of a text; absent or unreadable gives 0.
    static std::shared_ptr<QNLiveMessageItem> messageItemWithDictionary(const QJsonObject &dictionary);
    static std::shared_ptr<QNLiveMessageItem> messageItemWithDictionary(const QJsonValue &dictionary);

    // The record of a question the user has just sent, before the server knows
    // it: the user's own, no id, the publication time written as
    // "yyyy-MM-dd HH:mm:" (the display time then shows hours and minutes) and the
    // current time as timestamp, so the feed doesn't date it to 1970.
    static std::shared_ptr<QNLiveMessageItem> localQuestionWithContent(
        const QString &content, const QDateTime &now = QDateTime::currentDateTime());

    // The message body, an HTML fragment.
    QString content() const { return m_content; }
    void setContent(const QString &content) { m_content = content; }
    // "2016-07-22 09:30:15" as the server writes it.
    QString publishTime() const { return m_publishTime; }
    void setPublishTime(const QString &publishTime) { m_publishTime = publishTime; }
    // The server's id, without the time axis's one-letter prefix.
    QString messageId() const { return m_messageId; }
    void setMessageId(const QString &messageId) { m_messageId = messageId; }
    quint64 authorId() const { return m_authorId; }
    void setAuthorId(quint64 authorId) { m_authorId = authorId; }
    // Seconds since 1970-01-01 00:00 UTC.
    double timestamp() const { return m_timestamp; }
    void setTimestamp(double timestamp) { m_timestamp = timestamp; }

    // Everything that isn't one of the two editors counts as the user's own.
    bool isMine() const { return m_authorId != AuthorBreakingNews && m_authorId != AuthorUnusualMoves; }
    // "Me", "突发君", "异动君"; a null text for any other author.
    QString authorName() const;
    // "emergency_boy" or "changes_boy" for the editors; empty for anyone else.
    QString iconImageName() const;
    QPixmap iconImage() const;
    // "live_message_bubble_outgoing" for the user's own, else "..._incoming".
    QString bubbleImageName() const;
    QPixmap bubbleImage() const;
    // The display time: the time of publishTime without its last colon-separated
    // piece ("2016-07-22 09:30:15" → "09:30"); a publishTime without a blank as it
    // is; a null text without publishTime.
    QString createdTime() const;
    // The request value "ctype": "2" for a question of the user, "1" otherwise.
    QString messageKind() const { return isMine() ? QStringLiteral("2") : QStringLiteral("1"); }

    // A one-line debugging text.
    QString description() const;

    // The body as attributed text for the message cell, parsed anew on every call.
    // Whatever fonts, sizes and paragraph looks the HTML asks for, the result has
    // one font (PingFang SC Light, a fixed 16 points), one line height (20/667 of
    // the screen height) and justified paragraphs; colours, links, their HTML
    // attributes and the attachments stay. Needs a QGuiApplication (fonts).
    AttributedString attributedContentWithOptions(const OptionsAdjuster &adjust = OptionsAdjuster()) const;

    // The feed's defaults, before a caller's adjustments.
    static HTMLAttributedStringOptions defaultContentOptions();
    // The largest image of a message on this screen size: 240, 202, 202, 236 or 260
    // points wide for the screen-size classes 0 to 4, 0.618 times that high.
    static QSizeF maximumImageSize();

private:
    QString m_content;
    QString m_publishTime;
    QString m_messageId;
    quint64 m_authorId = AuthorMe;
    double m_timestamp = 0;
};

Q_DECLARE_METATYPE(std::shared_ptr<QNLiveMessageItem>)
