#include "support/ArticlePagesStandIn.h"

#include "core/net/WebNavigationPolicy.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

namespace {

// One headed paragraph of an article. The text may hold inline span markup and is inserted into
// the page unescaped.
struct Section {
    const char *heading;
    const char *text;
};

// pageTitle serves both as the browser title and as the first part of the share title. tag and
// time fill the meta line under the headline.
struct Article {
    const char *pageTitle;
    const char *tag;
    const char *time;
    const char *headline;
    const char *summary;
    QList<Section> sections;
};

// Built once on first call and kept for the process. An article's position in the list plus one is
// its type, so order matters: type 1 is 盘前新闻, 2 is 盘中定点 and 3 is 盘后复盘.
const QList<Article> &articles()
{
    static const QList<Article> list = {
        {"盘前新闻", "盘前", "08:30", "外围市场整体收涨，A股今日有望平稳开局",
         "隔夜美股小幅收涨，A50期货夜盘走高；资金面宽松，半导体与新能源车产业链消息偏暖。",
         {{"隔夜外盘",
           "美股三大指数小幅收涨，纳斯达克指数涨<span class=\"rise\">0.8%</span>，热门中概股普遍走强；欧洲主要股指涨跌互现。"
           "富时中国A50期货夜盘收涨<span class=\"rise\">0.3%</span>，离岸人民币汇率基本持平。"},
          {"政策与宏观",
           "央行昨日开展逆回购操作，公开市场实现净投放，银行间资金利率小幅回落，资金面保持合理充裕。"
           "多部门表示将继续推动消费回暖，相关配套细则有望近期陆续出台。"},
          {"行业要闻",
           "存储芯片价格延续回升，多家厂商上调合约报价，半导体产业链景气度有望改善；"
           "新能源汽车月度销量同比保持较快增长，锂电池材料价格逐步企稳。"},
          {"操作思路",
           "指数短期在关键均线附近震荡整理，早盘关注北向资金流向与成交量能否维持在万亿元上方。"
           "建议控制仓位，围绕业绩确定性较强的龙头品种布局，不宜盲目追高。"}}},
        {"盘中定点", "盘中", "10:30", "三大指数窄幅震荡，半导体板块领涨两市",
         "早盘指数红盘震荡，半导体、消费电子走强，北向资金半日净买入约30亿元。",
         {{"指数表现",
           "截至10:30，上证指数涨<span class=\"rise\">0.21%</span>，深证成指涨<span class=\"rise\">0.43%</span>，"
           "创业板指涨<span class=\"rise\">0.62%</span>；两市成交额较昨日同期温和放量。"},
          {"热点板块",
           "半导体板块集体走强，多只个股封住涨停；消费电子、软件开发跟涨，券商板块午前异动拉升。"
           "煤炭、银行板块小幅回调，跌幅居前的石油石化板块跌<span class=\"fall\">0.9%</span>。"},
          {"资金动向",
           "北向资金半日净买入约30亿元，主要加仓电子与医药生物；主力资金向科技成长方向集中，"
           "高股息板块出现一定流出。"},
          {"盘面点评",
           "个股涨多跌少，赚钱效应有所回升，但量能仍需进一步放大。午后关注半导体龙头能否持续封板，"
           "以及题材轮动的节奏，短线操作宜快进快出。"}}},
        {"盘后复盘", "盘后", "15:30", "科技股午后发力，沪指放量收涨",
         "两市放量上涨，半导体板块全天强势，涨停家数明显增加，短线情绪回暖。",
         {{"收盘概况",
           "上证指数收涨<span class=\"rise\">0.56%</span>，深证成指涨<span class=\"rise\">0.92%</span>，"
           "创业板指涨<span class=\"rise\">1.35%</span>；两市成交额约9800亿元，较上一交易日放量。"},
          {"板块回顾",
           "半导体板块全天强势，收盘涨幅居前，板块内超过十只个股涨停；消费电子、软件开发午后跟涨。"
           "房地产、煤炭板块表现较弱，分别下跌<span class=\"fall\">1.1%</span>和<span class=\"fall\">0.7%</span>。"},
          {"涨停梳理",
           "今日两市共有62只个股涨停，连板高度提升至5板，炸板率较昨日明显下降，短线资金参与热情回升。"},
          {"明日展望",
           "指数放量收复关键位置，技术面有望延续修复，但需留意上方压力区的抛压。"
           "操作上以持股为主，逢低关注业绩与题材共振的方向，回避高位缺乏业绩支撑的品种。"}}},
    };
    return list;
}

const Article *articleOfType(int type)
{
    // Only 1 through the list's size (3) find an article, and type 2 reads element 1. Zero,
    // negatives and 4 give null, which every caller turns into an empty result or a 404.
    return type >= 1 && type <= articles().size() ? &articles().at(type - 1) : nullptr;
}

// Text placed inside a <script> element: JSON, with "</" broken so that it cannot end the element.
QString scriptLiteral(const QJsonObject &object)
{
    // Compact JSON keeps the object on one line of the script. Replacing each "</" with "<\/"
    // stops a value containing "</script>" from closing the element, and JSON reads "\/" back as
    // "/".
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact)).replace(QStringLiteral("</"),
                                                                                           QStringLiteral("<\\/"));
}

// Inserted into the page as it stands and converted with fromLatin1, so it must stay ASCII.
const char kStyle[] = R"CSS(
* { -webkit-tap-highlight-color: transparent; }
body { margin: 0; background: #f4f4f4; color: #333;
       font-family: "PingFang SC", "Noto Sans CJK SC", "Noto Sans SC", sans-serif; }
header { background: #fff; padding: 16px 15px 12px; border-bottom: 1px solid #eee; }
h1 { font-size: 20px; line-height: 1.4; margin: 0 0 8px; color: #222; }
.meta { font-size: 12px; color: #999; }
.tag { color: #ed3232; border: 1px solid #ed3232; border-radius: 3px; padding: 0 4px; margin-right: 6px; }
.summary { background: #fff7f7; border-left: 3px solid #ed3232; margin: 12px 15px 0; padding: 8px 10px;
           font-size: 13px; line-height: 1.6; color: #666; }
article { background: #fff; padding: 2px 15px 10px; margin-top: 12px; }
article h2 { font-size: 16px; color: #ed3232; margin: 16px 0 8px; }
article p { font-size: 15px; line-height: 1.75; margin: 0 0 10px; text-align: justify; }
.rise { color: #ed3232; } .fall { color: #37ba4a; }
.share { display: block; margin: 18px 15px 10px; height: 44px; line-height: 44px; text-align: center;
         background: #ed3232; color: #fff; border-radius: 22px; font-size: 16px; text-decoration: none; }
.share-link { display: block; text-align: center; font-size: 13px; color: #888; margin-bottom: 16px; }
footer { font-size: 12px; color: #aaa; text-align: center; padding: 0 0 24px; }
)CSS";

} // namespace

// Only keeps the server pointer; nothing is answered until install() is called.
ArticlePagesStandIn::ArticlePagesStandIn(StandInServer *server, QObject *parent)
    : QObject(parent)
    , m_server(server)
{
}

void ArticlePagesStandIn::install()
{
    // The lambda captures this, so this object must outlive the server's use of the handler. The
    // type is read from the query in answer().
    m_server->setHandler(QStringLiteral("main"), "/article", [this](const RecordedRequest &r) { return answer(r); });
}

QString ArticlePagesStandIn::pageTitle(int type)
{
    const Article *article = articleOfType(type);
    return article ? QString::fromUtf8(article->pageTitle) : QString();
}

QString ArticlePagesStandIn::shareTitle(int type, const QDate &date)
{
    const Article *article = articleOfType(type);
    if (!article)
        return {};
    // Joins page title, date and headline. The date uses "M月d日" with no zero padding, so month 3
    // day 5 reads "3月5日".
    return QStringLiteral("%1 | %2 %3")
        .arg(QString::fromUtf8(article->pageTitle), date.toString(QStringLiteral("M月d日")),
             QString::fromUtf8(article->headline));
}

QString ArticlePagesStandIn::shareDescription(int type)
{
    const Article *article = articleOfType(type);
    return article ? QString::fromUtf8(article->summary) : QString();
}

QString ArticlePagesStandIn::pageAddress(int type) const
{
    // For type 2 this gives the main role's base address followed by "/article?type=2&from=1". The
    // from parameter is always 1.
    return m_server->baseAddress(QStringLiteral("main")) + QStringLiteral("/article?type=%1&from=1").arg(type);
}

// Static, so a test can build the expected page for any date and address without a server. Returns
// an empty array for an unknown type.
QByteArray ArticlePagesStandIn::pageHTML(int type, const QDate &date, const QString &pageAddress)
{
    const Article *article = articleOfType(type);
    if (!article)
        return {};
    const QString title = shareTitle(type, date);
    const QString desc = shareDescription(type);
    // The share link is built from the same title and description as the script object below. Both
    // share routes therefore carry identical text.
    const QString link = QString::fromUtf8(qn::shareLinkWithTitle(title, desc, pageAddress).toEncoded());

    QString sections;
    for (const Section &section : article->sections) {
        // The texts are this file's own markup (the rise and fall colours).
        sections += QStringLiteral("<h2>%1</h2>\n<p>%2</p>\n")
                        .arg(QString::fromUtf8(section.heading), QString::fromUtf8(section.text));
    }

    QString html;
    html += QStringLiteral("<!DOCTYPE html>\n<html lang=\"zh-CN\">\n<head>\n<meta charset=\"utf-8\">\n"
                           "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1, "
                           "maximum-scale=1, user-scalable=no\">\n");
    // Text from the table is escaped with toHtmlEscaped. The style sheet and the section texts go
    // in as they are.
    html += QStringLiteral("<title>%1</title>\n<style>%2</style>\n</head>\n<body>\n")
                .arg(QString::fromUtf8(article->pageTitle).toHtmlEscaped(), QString::fromLatin1(kStyle));
    // The date comes from the caller, formatted as yyyy-MM-dd; the time comes from the table.
    html += QStringLiteral("<header>\n<h1 id=\"headline\">%1</h1>\n"
                           "<div class=\"meta\"><span class=\"tag\">%2</span>%3 %4 · Velko 直播池</div>\n</header>\n")
                .arg(QString::fromUtf8(article->headline).toHtmlEscaped(),
                     QString::fromUtf8(article->tag).toHtmlEscaped(),
                     date.toString(QStringLiteral("yyyy-MM-dd")), QString::fromUtf8(article->time));
    // desc is HTML-escaped here. It goes raw into the JSON literal below, where scriptLiteral
    // guards it instead.
    html += QStringLiteral("<div class=\"summary\">%1</div>\n").arg(desc.toHtmlEscaped());
    html += QStringLiteral("<article>\n%1</article>\n").arg(sections);
    // Both anchors get the same href, since arg fills every %1. A browser without the script
    // object follows the same link from either anchor.
    html += QStringLiteral("<a id=\"share\" class=\"share\" href=\"%1\">分享给朋友</a>\n"
                           "<a id=\"share-link\" class=\"share-link\" href=\"%1\">通过链接分享本文</a>\n")
                .arg(link.toHtmlEscaped());
    html += QStringLiteral("<footer>以上内容仅供参考，不构成投资建议。股市有风险，投资需谨慎。</footer>\n");
    // The button asks the application through its script object; a browser without one
    // follows the button's own share link.
    html += QStringLiteral("<script>\n"
                           "(function () {\n"
                           "  var share = %1;\n"
                           "  document.getElementById('share').addEventListener('click', function (event) {\n"
                           "    if (!window.Velko || typeof window.Velko.shareByApp !== 'function') return;\n"
                           "    event.preventDefault();\n"
                           "    window.Velko.shareByApp({ title: share.title, desc: share.desc, shareUrl: share.shareUrl });\n"
                           "  });\n"
                           "})();\n"
                           "</script>\n</body>\n</html>\n")
                .arg(scriptLiteral(QJsonObject{{QStringLiteral("title"), title},
                                               {QStringLiteral("desc"), desc},
                                               {QStringLiteral("shareUrl"), pageAddress}}));
    // UTF-8, matching the charset in the meta tag and in the reply's content type.
    return html.toUtf8();
}

ScriptedReply ArticlePagesStandIn::answer(const RecordedRequest &request)
{
    // A missing or non-numeric type becomes 0 through toInt, which leads to the 404 branch.
    const int type = request.queryValue(QStringLiteral("type")).toInt();
    // Counted and signalled before the type is checked. Requests for unknown types therefore still
    // show in pageRequestCount() and pageRequested.
    ++m_pageRequests;
    Q_EMIT pageRequested(type);
    if (!articleOfType(type)) {
        return ScriptedReply::text(QStringLiteral("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>404</title>"
                                                  "</head><body><p>文章不存在</p></body></html>")
                                       .toUtf8(),
                                   "text/html; charset=utf-8", 404);
    }
    // Each request renders the page fresh for the current date. A test comparing against pageHTML
    // must pass that same date and pageAddress(type).
    return ScriptedReply::text(pageHTML(type, QDate::currentDate(), pageAddress(type)), "text/html; charset=utf-8");
}
