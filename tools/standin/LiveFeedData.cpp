#include "LiveFeedData.h"

#include "core/foundation/QNConfiguration.h"
#include "support/StandInServer.h"

#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTimer>

namespace {

const QString kMain = QStringLiteral("main");
// Each name plus ".png" becomes an image route, and its position is the variant that picks the
// chart's random seed and drift.
const QStringList kCharts = {QStringLiteral("chart_a"), QStringLiteral("chart_b"), QStringLiteral("chart_c")};

// Questions a user of the demo account asked earlier in the day.
const QStringList kSampleQuestions = {QStringLiteral("<p>请问半导体板块今天还能追吗？</p>"),
                                      QStringLiteral("<p>北向资金连续流入，对大盘蓝筹意味着什么？</p>")};

// Compact output keeps each reply body on a single line.
QByteArray json(const QJsonObject &object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Every reply uses this shape; code 1 marks success and code 0 a refusal with a message in "msg".
QByteArray envelope(int code, const QJsonValue &data, const QString &msg)
{
    return json(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("data"), data}, {QStringLiteral("msg"), msg}});
}

bool hasSession(const RecordedRequest &request)
{
    // The client names the header after the session id; its value is fixed.
    for (const auto &header : request.headers) {
        if (header.second == "Cookie:sid")
            return true;
    }
    // A request with no headers, or none with that exact value, counts as anonymous.
    return false;
}

} // namespace

LiveFeedData::LiveFeedData(StandInServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
    // When the configuration has no value, the fallback host keeps the stock links in expand()
    // well formed.
    m_financeHost = QNConfiguration::sharedConfiguration().key(QStringLiteral("financeWebHost"));
    if (m_financeHost.isEmpty())
        m_financeHost = QStringLiteral("finance.velko.example");
}

// The order matters: seedDay() reads the templates through addEditorMessage(), and the image
// routes are registered from m_images, so both must be filled first.
void LiveFeedData::install()
{
    loadTemplates();
    for (int i = 0; i < kCharts.size(); ++i)
        m_images.insert(kCharts.at(i) + QStringLiteral(".png"), chartPng(i));
    seedDay();

    for (auto it = m_images.cbegin(); it != m_images.cend(); ++it) {
        // Each handler captures its own copy of the bytes, so the hash is not read again while
        // serving.
        const QByteArray png = it.value();
        m_server->setHandler(kMain, "/standin/live/" + it.key().toLatin1(),
                             [png](const RecordedRequest &) { return ScriptedReply::text(png, "image/png"); });
    }
    // Logged-in users read "index/getList2" and see their own questions among
    // the editors' messages; the anonymous list has the editors' only.
    m_server->setHandler(kMain, "/index/getList2",
                         [this](const RecordedRequest &r) { return firstOrOlderPage(r, true); });
    m_server->setHandler(kMain, "/live/getlist2",
                         [this](const RecordedRequest &r) { return firstOrOlderPage(r, false); });
    m_server->setHandler(kMain, "/index/getLaterList2/", [this](const RecordedRequest &r) { return laterPage(r); });
    m_server->setHandler(kMain, "/index/getLaterList", [this](const RecordedRequest &r) { return timeAxisPage(r); });
    m_server->setHandler(kMain, "/live/getnew2/", [this](const RecordedRequest &r) { return newMessages(r); });
    m_server->setHandler(kMain, "/index/getTimeLine", [this](const RecordedRequest &r) { return timeLine(r); });
    m_server->setHandler(kMain, "/index/ask", [this](const RecordedRequest &r) { return ask(r); });

    // Timer messages are stamped with the current time and appended after the seeded ones, which
    // keeps the list in time order.
    m_timer = new QTimer(this);
    m_timer->setInterval(kNewMessageIntervalMs);
    connect(m_timer, &QTimer::timeout, this, [this] { addEditorMessage(QDateTime::currentSecsSinceEpoch()); });
    m_timer->start();
}

void LiveFeedData::setAddsNewMessages(bool adds)
{
    // Before install() there is no timer, so the call has no effect.
    if (!m_timer)
        return;
    if (adds)
        m_timer->start();
    else
        m_timer->stop();
}

void LiveFeedData::loadTemplates()
{
    QFile file(QStringLiteral(":/standin/live_messages.json"));
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonArray array = QJsonDocument::fromJson(file.readAll()).array();
        for (const QJsonValue &value : array) {
            const QJsonObject o = value.toObject();
            m_templates.append({o.value(QStringLiteral("editor")).toInt(1), o.value(QStringLiteral("content")).toString()});
        }
    }
    // With the fallback there is always at least one template, so the modulo in addEditorMessage()
    // never divides by zero.
    if (m_templates.isEmpty())
        m_templates.append({1, QStringLiteral("<p>沪深两市早盘平开。</p>")});
}

void LiveFeedData::seedDay()
{
    // Six hours of messages, five minutes apart, ending a minute ago.
    const qint64 now = QDateTime::currentSecsSinceEpoch();
    const int count = 72;
    for (int i = 0; i < count; ++i) {
        // For count 72, i = 0 gives now − 60 − 71·300 = now − 21360 and i = 71 gives now − 60.
        const qint64 time = now - 60 - qint64(count - 1 - i) * 300;
        addEditorMessage(time);
        // The two sample questions get ids 5001 and 5002 and sit 90 seconds after editor messages
        // 880021 and 880051, before the next editor message 300 seconds later.
        if (i == 20 || i == 50) {
            Message question;
            question.question = true;
            question.id = m_nextQuestionId++;
            question.content = kSampleQuestions.at(i == 20 ? 0 : 1);
            question.time = time + 90;
            m_messages.append(question);
        }
    }
}

void LiveFeedData::addEditorMessage(qint64 time)
{
    const auto &[editor, content] = m_templates.at(m_nextTemplate);
    // Templates are used round-robin, so the seeded day and the timer continue one sequence.
    m_nextTemplate = (m_nextTemplate + 1) % int(m_templates.size());
    Message message;
    message.id = m_nextNewsId++;
    // Any editor value other than 2, including a missing field read as 1, is stored as editor 1.
    message.editor = editor == 2 ? 2 : 1;
    message.content = expand(content);
    message.time = time;
    m_messages.append(message);
}

QString LiveFeedData::expand(const QString &content) const
{
    static const QRegularExpression stock(QStringLiteral("\\{S:(s[hz]\\d{6}):([^}]+)\\}"));
    static const QRegularExpression image(QStringLiteral("\\{IMG:(\\w+)\\}"));
    static const QRegularExpression sizedImage(QStringLiteral("\\{IMGS:(\\w+):(\\d+):(\\d+)\\}"));
    const QString images = m_server->baseAddress(kMain) + QStringLiteral("/standin/live/");
    QString text = content;
    // For example, "{S:sz000001:X}" becomes a link to "/app/hq/stock/sz000001" on the finance
    // host, with data-name and text "X". The "\1" backreferences pass through arg() untouched
    // because arg() only fills "%1".
    text.replace(stock, QStringLiteral("<a href=\"http://%1/app/hq/stock/\\1\" data-name=\"\\2\">\\2</a>").arg(m_financeHost));
    // "{IMG:" cannot match an "{IMGS:" tag because the colon must follow "IMG", so the sized form
    // is left for the next line.
    text.replace(image, QStringLiteral("<img src=\"%1\\1.png\">").arg(images));
    text.replace(sizedImage, QStringLiteral("<img src=\"%1\\1.png\" width=\"\\2\" height=\"\\3\">").arg(images));
    return text;
}

QByteArray LiveFeedData::chartPng(int variant) const
{
    // An intraday line over a faint grid, drawn twice the size of a bubble's picture.
    const QSize size(472, 292);
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(0xfb, 0xfb, 0xfb));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xe4, 0xe4, 0xe4), 1));
    for (int i = 1; i < 4; ++i)
        painter.drawLine(QPointF(0, size.height() * i / 4.0), QPointF(size.width(), size.height() * i / 4.0));
    for (int i = 1; i < 4; ++i)
        painter.drawLine(QPointF(size.width() * i / 4.0, 0), QPointF(size.width() * i / 4.0, size.height()));
    painter.setPen(QPen(QColor(0xaa, 0xaa, 0xaa), 1, Qt::DashLine));
    painter.drawLine(QPointF(0, size.height() / 2.0), QPointF(size.width(), size.height() / 2.0));

    // A fixed seed per variant makes each chart identical on every run.
    QRandomGenerator random(quint32(17 + variant));
    const double drift[] = {0.35, -0.3, 0.1};
    QPainterPath path;
    double y = size.height() / 2.0;
    for (int x = 0; x <= size.width(); x += 4) {
        // A screen y that shrinks means the line rises. For variant 0 the mean step is −0.35·0.2·9
        // = −0.63 px, roughly 74 px up over the 118 steps, while variant 1 tends down.
        y += (random.generateDouble() - 0.5 - drift[variant % 3] * 0.2) * 9.0;
        y = qBound(12.0, y, size.height() - 12.0);
        if (x == 0)
            path.moveTo(x, y);
        else
            path.lineTo(x, y);
    }
    // The colour follows where the line ends: red if the last point is above the dashed middle
    // line, green otherwise.
    const QColor line = y < size.height() / 2.0 ? QColor(0xed, 0x32, 0x32) : QColor(0x37, 0xba, 0x4a);
    QPainterPath area = path;
    area.lineTo(size.width(), size.height());
    area.lineTo(0, size.height());
    area.closeSubpath();
    QColor fill = line;
    fill.setAlpha(40);
    painter.fillPath(area, fill);
    painter.setPen(QPen(line, 3));
    painter.drawPath(path);
    painter.end();

    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

LiveFeedData::Filter LiveFeedData::listFilter(const RecordedRequest &request, bool questions)
{
    // The lists' "type": "1" both editors, "2" and "3" one of them, "4" none.
    Filter filter;
    filter.questions = questions;
    const QString type = request.queryValue(QStringLiteral("type"));
    // Any other value, including "1" or none, leaves both editors visible.
    if (type == u"2")
        filter.editor2 = false;
    else if (type == u"3")
        filter.editor1 = false;
    else if (type == u"4")
        filter.editor1 = filter.editor2 = false;
    return filter;
}

bool LiveFeedData::visible(const Message &message, const Filter &filter)
{
    // Questions depend only on the questions flag, whatever the editor flags say.
    if (message.question)
        return filter.questions;
    return message.editor == 1 ? filter.editor1 : filter.editor2;
}

int LiveFeedData::pivot(const QString &lastId, const QString &ctype) const
{
    bool ok = false;
    const qint64 id = lastId.toLongLong(&ok);
    if (!ok)
        return -1;
    const bool question = ctype == u"2";
    int found = -1;
    for (int i = 0; i < m_messages.size(); ++i) {
        const Message &m = m_messages.at(i);
        // Question ids and editor ids are separate series, so only messages of the requested kind
        // are compared. Because ids rise with index, the last match is the named message or the
        // nearest earlier one of that kind.
        if (m.question == question && m.id <= id)
            found = i;
    }
    return found;
}

QList<int> LiveFeedData::visibleIndexes(const Filter &filter) const
{
    QList<int> indexes;
    for (int i = 0; i < m_messages.size(); ++i) {
        if (visible(m_messages.at(i), filter))
            indexes.append(i);
    }
    return indexes;
}

QByteArray LiveFeedData::listReply(const QList<int> &indexes) const
{
    QJsonArray data;
    for (int index : indexes) {
        const Message &m = m_messages.at(index);
        // The id goes out as a string and the time as a number, while pub_time is that time
        // formatted in the local time zone.
        QJsonObject object{{QStringLiteral("nid"), QString::number(m.id)},
                           {QStringLiteral("content"), m.content},
                           {QStringLiteral("pub_time"),
                            QDateTime::fromSecsSinceEpoch(m.time).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
                           {QStringLiteral("time"), m.time}};
        if (!m.question)
            object.insert(QStringLiteral("editor"), m.editor);
        data.append(object);
    }
    return envelope(1, data, QString());
}

ScriptedReply LiveFeedData::firstOrOlderPage(const RecordedRequest &request, bool questions) const
{
    const QList<int> all = visibleIndexes(listFilter(request, questions));
    const QString lastId = request.queryValue(QStringLiteral("lastid"));
    QList<int> before;
    // Without "lastid" the page is the newest kPageSize visible messages.
    if (lastId.isEmpty()) {
        before = all;
    } else {
        // An unparsable "lastid" makes the pivot −1, so no index is below it and the page comes
        // back empty.
        const int at = pivot(lastId, request.queryValue(QStringLiteral("ctype")));
        for (int index : all) {
            if (index < at)
                before.append(index);
        }
    }
    // For 74 candidates, mid(54) returns the last 20, the ones closest to the pivot, in ascending
    // order.
    return ScriptedReply::json(listReply(before.mid(qMax(0, int(before.size()) - kPageSize))));
}

ScriptedReply LiveFeedData::laterPage(const RecordedRequest &request) const
{
    const int at = pivot(request.queryValue(QStringLiteral("lastid")), request.queryValue(QStringLiteral("ctype")));
    QList<int> after;
    for (int index : visibleIndexes(listFilter(request, hasSession(request)))) {
        // The pivot itself is excluded, and an invalid "lastid" (−1) yields the first kPageSize
        // visible messages. Questions appear only when the request carries the session header.
        if (index > at && after.size() < kPageSize)
            after.append(index);
    }
    return ScriptedReply::json(listReply(after));
}

ScriptedReply LiveFeedData::timeAxisPage(const RecordedRequest &request) const
{
    const int at = pivot(request.queryValue(QStringLiteral("lastid")), request.queryValue(QStringLiteral("ctype")));
    QList<int> page;
    // Unlike laterPage(), the pivot message itself is included, and an unknown "lastid" gives an
    // empty page.
    if (at >= 0) {
        for (int index : visibleIndexes(listFilter(request, true))) {
            if (index >= at && page.size() < kPageSize)
                page.append(index);
        }
    }
    return ScriptedReply::json(listReply(page));
}

ScriptedReply LiveFeedData::newMessages(const RecordedRequest &request) const
{
    // The kind is fixed to editor messages, and the result has no page limit, so an invalid
    // "lastid" returns every visible editor message.
    const int at = pivot(request.queryValue(QStringLiteral("lastid")), QStringLiteral("1"));
    QList<int> after;
    for (int index : visibleIndexes(listFilter(request, false))) {
        if (index > at)
            after.append(index);
    }
    return ScriptedReply::json(listReply(after));
}

ScriptedReply LiveFeedData::timeLine(const RecordedRequest &request) const
{
    // The timeline's "type" is the filter itself: "0" none, "1" both, "2", "3".
    Filter filter;
    filter.questions = true;
    const QString type = request.queryValue(QStringLiteral("type"));
    // Any other value, including "4", keeps both editors.
    if (type == u"0")
        filter.editor1 = filter.editor2 = false;
    else if (type == u"2")
        filter.editor2 = false;
    else if (type == u"3")
        filter.editor1 = false;
    QJsonObject data;
    for (int index : visibleIndexes(filter)) {
        const Message &m = m_messages.at(index);
        // The prefix keeps question and editor ids apart, because the two series could otherwise
        // share a number.
        data.insert((m.question ? QStringLiteral("q") : QStringLiteral("n")) + QString::number(m.id), m.time);
    }
    return ScriptedReply::json(envelope(1, data, QString()));
}

ScriptedReply LiveFeedData::ask(const RecordedRequest &request)
{
    if (!hasSession(request))
        return ScriptedReply::json(envelope(0, QJsonValue(), QStringLiteral("请先登录")));
    // Surrounding whitespace is trimmed, so a query of only spaces is refused as empty.
    const QString content = request.queryValue(QStringLiteral("con")).trimmed();
    if (content.isEmpty())
        return ScriptedReply::json(envelope(0, QJsonValue(), QStringLiteral("问题不能为空")));
    Message question;
    question.question = true;
    question.id = m_nextQuestionId++;
    question.content = content;
    question.time = QDateTime::currentSecsSinceEpoch();
    // Appending with the current time keeps the list in time order. The new question then shows up
    // in logged-in lists and the timeline, but not in newMessages(), which reads editor messages
    // only.
    m_messages.append(question);
    return ScriptedReply::json(
        envelope(1, QJsonObject{{QStringLiteral("nid"), QString::number(question.id)}}, QStringLiteral("提问成功")));
}
