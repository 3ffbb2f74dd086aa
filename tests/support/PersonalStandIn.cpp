/*
 * Serves the personal-centre endpoints of a StandInServer for the accounts of an AccountStandIn.
 * install() binds each handler through a guarded pointer, so the server can only reach this object
 * while it lives; install() must run before any upload, because upload builds its address from the
 * server it stored. Sign-ins and uploads find the account key, keep their state per key and write
 * the results into the account's profile through updateAccount(). Uploaded JPEG bytes are stored
 * under numbered paths that image() serves back, and any other picture path gets a drawn avatar;
 * feedback is recorded and help pages are built as HTML.
 */
#include "support/PersonalStandIn.h"

#include "support/AccountStandIn.h"
#include "support/StandInReplies.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPointer>
#include <QUrl>

namespace {
QString u(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Adds "data" only when a value is passed: the Undefined default tells a reply without data apart
// from one whose data is null.
ScriptedReply envelope(int code, const QString &msg, const QJsonValue &data = QJsonValue(QJsonValue::Undefined))
{
    QJsonObject o{{QStringLiteral("code"), code}, {QStringLiteral("msg"), msg}};
    if (!data.isUndefined())
        o.insert(QStringLiteral("data"), data);
    return ScriptedReply::json(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Points each accepted sign-in adds to the score; also reported as "add_score".
constexpr int kPointsPerSign = 5;
// Stripped before looking up stored images, so "<upload url>_1.jpg" finds the bytes kept under the
// bare path.
const QByteArray kAvatarSuffix = "_1.jpg";
} // namespace

PersonalStandIn::PersonalStandIn(AccountStandIn *accounts, QObject *parent)
    : QObject(parent)
    , m_accounts(accounts)
    , m_today([] { return QDate::currentDate(); })
{
}

void PersonalStandIn::install(StandInServer &server)
{
    m_server = &server;
    // A handler called after this object is destroyed answers 503 with "{}" instead of calling
    // into it.
    QPointer<PersonalStandIn> self(this);
    auto bind = [self](ScriptedReply (PersonalStandIn::*handler)(const RecordedRequest &)) {
        return [self, handler](const RecordedRequest &request) {
            return self ? (self.data()->*handler)(request) : ScriptedReply::json("{}", 503);
        };
    };
    server.setHandler(QStringLiteral("points"), "/sign", bind(&PersonalStandIn::sign));
    server.setHandler(QStringLiteral("image"), "/img/uploadapp", bind(&PersonalStandIn::upload));
    server.setDefaultHandler(QStringLiteral("image"), bind(&PersonalStandIn::image));
    server.setHandler(QStringLiteral("main"), "/help/advise", bind(&PersonalStandIn::advise));
    server.setHandler(QStringLiteral("main"), "/help/getHelp", bind(&PersonalStandIn::help));
}

int PersonalStandIn::signDays(const QString &account) const
{
    return m_signDays.value(StandInReplies::accountKey(account, m_accounts));
}

ScriptedReply PersonalStandIn::sign(const RecordedRequest &request)
{
    // Empty when there is no AccountStandIn or no session matches; that early return also keeps
    // the later updateAccount call off a null pointer.
    const QString key = m_accounts ? m_accounts->accountForRequest(request) : QString();
    if (key.isEmpty())
        return envelope(-1, u("请先登录"));
    const QDate today = m_today();
    // A second sign-in on the same date gets code 0 and changes nothing.
    if (m_lastSign.value(key) == today)
        return envelope(0, u("亲，今天您已经签过到了哦！"));
    m_lastSign.insert(key, today);
    // Counts every accepted sign-in; nothing here resets it after a missed day.
    const int days = ++m_signDays[key];
    QString score;
    m_accounts->updateAccount(key, [&score](AccountStandIn::Account &account) {
        // The score is kept as text; text that is not a number counts as 0. For example, "12"
        // becomes "17".
        account.score = QString::number(account.score.toInt() + kPointsPerSign);
        account.sign = 1;
        score = account.score;
    });
    return envelope(1, u("签到成功"),
                    QJsonObject{{QStringLiteral("score"), score.toInt()},
                                {QStringLiteral("add_score"), kPointsPerSign},
                                {QStringLiteral("sign_days"), days}});
}

std::optional<QList<PersonalStandIn::Part>> PersonalStandIn::parseMultipart(const QByteArray &contentType,
                                                                           const QByteArray &body)
{
    // Nine is the length of "boundary="; for `multipart/form-data; boundary="xyz"` the delimiter
    // becomes "--xyz" once the quotes are removed.
    const int at = contentType.indexOf("boundary=");
    if (!contentType.trimmed().startsWith("multipart/form-data") || at < 0)
        return std::nullopt;
    QByteArray boundary = contentType.mid(at + 9).trimmed();
    if (boundary.startsWith('"') && boundary.endsWith('"') && boundary.size() >= 2)
        boundary = boundary.mid(1, boundary.size() - 2);
    const QByteArray delimiter = "--" + boundary;
    QList<Part> parts;
    qsizetype pos = body.indexOf(delimiter);
    // The body must start with the delimiter itself; any preamble before it makes the body
    // malformed.
    if (pos != 0)
        return std::nullopt;
    while (true) {
        pos += delimiter.size();
        // "--" right after a delimiter closes the form; anything other than CRLF there is
        // malformed.
        if (body.mid(pos, 2) == "--")
            return parts;
        if (body.mid(pos, 2) != "\r\n")
            return std::nullopt;
        pos += 2;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", pos);
        // The CRLF before each following delimiter belongs to the boundary, not to the part's
        // data; a part whose blank header line is missing before that point is rejected.
        const qsizetype next = body.indexOf("\r\n" + delimiter, pos);
        if (headersEnd < 0 || next < 0 || headersEnd > next)
            return std::nullopt;
        Part part;
        // Splitting on '\n' and trimming also removes the '\r' of each header line; 20 is the
        // length of "content-disposition:".
        for (const QByteArray &line : body.mid(pos, headersEnd - pos).split('\n')) {
            const QByteArray l = line.trimmed();
            if (l.toLower().startsWith("content-disposition:")) {
                for (const QByteArray &item : l.mid(20).split(';')) {
                    const QByteArray kv = item.trimmed();
                    auto value = [&kv](int skip) {
                        QByteArray v = kv.mid(skip);
                        return v.startsWith('"') && v.endsWith('"') && v.size() >= 2 ? v.mid(1, v.size() - 2) : v;
                    };
                    if (kv.startsWith("name="))
                        part.name = value(5);
                    else if (kv.startsWith("filename=")) {
                        part.fileName = value(9);
                        part.hasFileName = true;
                    }
                }
            } else if (l.toLower().startsWith("content-type:")) {
                part.contentType = l.mid(13).trimmed();
            }
        }
        // The data runs from after the blank line up to the CRLF before the next delimiter; pos is
        // then set on that delimiter, which the loop steps over.
        part.data = body.mid(headersEnd + 4, next - headersEnd - 4);
        parts << part;
        pos = next + 2;
    }
}

QByteArray PersonalStandIn::drawnAvatar(const QString &seed)
{
    // A plain portrait as a profile service hands out: a white head and shoulders
    // on a pale ground, its tint taken from the seed (the default avatar's is the
    // application's own pale red).
    const QByteArray hash = QCryptographicHash::hash(seed.toUtf8(), QCryptographicHash::Md5);
    const bool isDefault = seed.contains(QLatin1String("default"));
    // The hue comes from the first MD5 byte, scaled from 0..255 to 0..359: byte 128 gives
    // 128*359/255 = 180.
    const QColor ground = isDefault ? QColor(0xf2, 0xd4, 0xd4) : QColor::fromHsv(quint8(hash.at(0)) * 359 / 255, 70, 225);
    QImage image(160, 160, QImage::Format_RGB32);
    image.fill(ground);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(QPointF(80, 62), 27, 27);
    // The shoulder ellipse is centred below the 160-pixel image, so only its upper part shows.
    p.drawEllipse(QPointF(80, 166), 56, 62);
    p.end();
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return jpeg;
}

ScriptedReply PersonalStandIn::upload(const RecordedRequest &request)
{
    const std::optional<QList<Part>> parts = parseMultipart(request.header("Content-Type"), request.body);
    // Recorded before any check, so a malformed body leaves an empty list.
    m_lastParts = parts.value_or(QList<Part>());
    if (!parts)
        return envelope(0, u("上传格式错误"));
    QString sid;
    const Part *file = nullptr;
    // "sid" must be a plain field and "userfile" a file field; a later duplicate replaces an
    // earlier one.
    for (const Part &part : *parts) {
        if (part.name == "sid" && !part.hasFileName)
            sid = QString::fromUtf8(part.data);
        else if (part.name == "userfile" && part.hasFileName)
            file = &part;
    }
    // The session comes only from the form's "sid" field here.
    const QString key = m_accounts ? m_accounts->accountForSession(sid) : QString();
    if (key.isEmpty())
        return envelope(-1, u("请先登录"));
    if (!file || QImage::fromData(file->data, "JPEG").isNull())
        return envelope(0, u("图片格式错误"));
    // Paths are numbered from "a1", and the counter advances only for uploads that passed the
    // checks above.
    const QString path = QStringLiteral("/velko/user/upload/a%1").arg(++m_uploads);
    m_images.insert(path, file->data);
    const QString url = m_server->baseAddress(QStringLiteral("image")) + path;
    // The profile hands photos out with a size suffix the client cuts off.
    m_accounts->updateAccount(key, [&url](AccountStandIn::Account &account) { account.photo = url + QStringLiteral("_2.jpg"); });
    return envelope(1, u("上传成功"), QJsonObject{{QStringLiteral("url"), url}});
}

QByteArray PersonalStandIn::storedImage(const QString &url) const
{
    // Only the path is looked up, so the host in `url` does not matter.
    QString path = QUrl(url).path();
    if (path.endsWith(QString::fromLatin1(kAvatarSuffix)))
        path.chop(kAvatarSuffix.size());
    return m_images.value(path);
}

ScriptedReply PersonalStandIn::image(const RecordedRequest &request)
{
    QByteArray path = request.path;
    if (!path.endsWith(".jpg") && !path.endsWith(".png"))
        return ScriptedReply::json(R"({"code":0,"msg":"not found"})", 404);
    if (path.endsWith(kAvatarSuffix))
        path.chop(kAvatarSuffix.size());
    const auto stored = m_images.constFind(QString::fromLatin1(path));
    // A path with no stored upload gets an avatar seeded by that path, so the same path always
    // yields the same picture.
    const QByteArray bytes = stored != m_images.constEnd() ? *stored : drawnAvatar(QString::fromLatin1(path));
    return ScriptedReply::text(bytes, "image/jpeg");
}

ScriptedReply PersonalStandIn::advise(const RecordedRequest &request)
{
    // Only the content is required; an empty one is refused with code 0 and not recorded.
    const Feedback feedback{request.queryValue(QStringLiteral("title")), request.queryValue(QStringLiteral("contact")),
                            request.queryValue(QStringLiteral("content"))};
    if (feedback.content.isEmpty())
        return envelope(0, u("反馈内容不能为空"));
    m_feedbacks << feedback;
    return envelope(1, u("提交成功"));
}

ScriptedReply PersonalStandIn::help(const RecordedRequest &request)
{
    // Only type "2" gives the points rules; any other value, or none, gives the about page.
    const bool points = request.queryValue(QStringLiteral("type")) == QStringLiteral("2");
    const QString title = points ? u("积分规则") : u("关于Velko");
    const QString body = points
        ? u("<p>每日签到可获得5积分，每天一次。</p><p>积分可用于兑换特权，敬请期待。</p>")
        : u("<p>Velko：盘面异动直播，带你看懂每个异动逻辑。</p><p>版本信息与联系方式请见应用商店页面。</p>");
    // Both %1 markers take the title, and %2 takes the body.
    const QString html = QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\">"
                                        "<meta name=\"viewport\" content=\"width=device-width\"><title>%1</title>"
                                        "<style>body{font-family:sans-serif;padding:16px;color:#353535}"
                                        "h1{font-size:20px;color:#ed3232}</style></head>"
                                        "<body><h1>%1</h1>%2</body></html>")
                             .arg(title, body);
    return ScriptedReply::text(html.toUtf8(), "text/html; charset=utf-8");
}
