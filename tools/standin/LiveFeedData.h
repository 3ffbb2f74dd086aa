#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

class QTimer;
class StandInServer;
struct RecordedRequest;
struct ScriptedReply;

// The live feed of the stand-in main server: a day of messages by both editors
// (HTML with stock links and chart images), a new message every few seconds for
// the feed's poll, the time axis, the paged lists and the question endpoint.
//
// The messages are the sample texts of ":/standin/live_messages.json" taken in
// turn, so every run shows the same sequence; only their times follow the clock.
class LiveFeedData : public QObject
{
    Q_OBJECT
public:
    explicit LiveFeedData(StandInServer *server, QObject *parent = nullptr);
    void install();
    // Whether a new message appears every kNewMessageIntervalMs (the default).
    void setAddsNewMessages(bool adds);

    // How many messages a page holds, and how often a new one appears.
    static constexpr int kPageSize = 20;
    static constexpr int kNewMessageIntervalMs = 10000;

private:
    struct Message {
        bool question = false;  // "q" series (the user's), else "n" series (editors)
        qint64 id = 0;
        int editor = 0;         // 0 the user, 1 "突发君", 2 "异动君"
        QString content;
        qint64 time = 0;        // seconds since 1970
    };
    // Which messages a request may see.
    struct Filter {
        bool editor1 = true;
        bool editor2 = true;
        bool questions = false;
    };

    void loadTemplates();
    void seedDay();
    void addEditorMessage(qint64 time);
    QString expand(const QString &content) const;
    QByteArray chartPng(int variant) const;

    static Filter listFilter(const RecordedRequest &request, bool questions);
    static bool visible(const Message &message, const Filter &filter);
    // Index in the store of the message `lastid` of kind `ctype` names, or of the
    // last one of that kind before it when it isn't there; -1 when none.
    int pivot(const QString &lastId, const QString &ctype) const;
    QList<int> visibleIndexes(const Filter &filter) const;
    QByteArray listReply(const QList<int> &indexes) const;

    ScriptedReply firstOrOlderPage(const RecordedRequest &request, bool questions) const;
    ScriptedReply laterPage(const RecordedRequest &request) const;
    ScriptedReply timeAxisPage(const RecordedRequest &request) const;
    ScriptedReply newMessages(const RecordedRequest &request) const;
    ScriptedReply timeLine(const RecordedRequest &request) const;
    ScriptedReply ask(const RecordedRequest &request);

    StandInServer *m_server;
    QString m_financeHost;
    QList<QPair<int, QString>> m_templates;   // editor, content
    QList<Message> m_messages;                // in time order
    QHash<QString, QByteArray> m_images;      // file name → PNG
    qint64 m_nextNewsId = 880001;
    qint64 m_nextQuestionId = 5001;
    int m_nextTemplate = 0;
    QTimer *m_timer = nullptr;
};
