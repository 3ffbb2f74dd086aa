/*
 * Stands in for the market data server in tests by answering quotes, halt checks, watchlists, the
 * stock list, sector lists and chart images for one fixed catalogue of stocks. The constructor
 * builds that catalogue in three blocks: the known stocks, about three thousand companies
 * generated from a fixed seed, then the indexes. m_index maps each code to its position, and
 * m_listedCount marks where the indexes begin. install() registers the handlers on a StandInServer
 * and must run before any request arrives. Every handler except the chart first serves any reply
 * scripted for its path; otherwise it reads the shared stock, session and watchlist state.
 */
#include "support/MarketStandIn.h"

#include "support/AccountStandIn.h"
#include "support/StandInReplies.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QTimeZone>
#include <QJsonObject>
#include <QPointer>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

// The company and sector names are UTF-8 literals, so they go through fromUtf8 and not fromLatin1.
QString u(const char *utf8) { return QString::fromUtf8(utf8); }

// Any value that is not an array is written as an object; a non-object such as a string becomes
// "{}".
QByteArray compact(const QJsonValue &value)
{
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact);
    return QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

using StandInReplies::envelope;

// Two decimals always, e.g. 16.2 gives "16.20".
QString money(double value) { return QString::number(value, 'f', 2); }

// Needs exactly "sh" or "sz" in lower case followed by six ASCII digits: "sh600519" passes, while
// "600519" and "SH600519" fail.
bool isPrefixedCode(const QString &code)
{
    if (code.size() != 8 || !(code.startsWith(QLatin1String("sh")) || code.startsWith(QLatin1String("sz"))))
        return false;
    return std::all_of(code.cbegin() + 2, code.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// spell holds the initials that the search by initials matches, and lastClose seeds both the last
// close and the starting price.
struct KnownStock {
    const char *code;
    const char *name;
    const char *spell;
    double lastClose;
};

// Well-known listed companies, so that searches and the watchlist look familiar.
const KnownStock kKnownStocks[] = {
    {"sh600000", "浦发银行", "PFYH", 16.21},  {"sh600004", "白云机场", "BYJC", 14.62},
    {"sh600009", "上海机场", "SHJC", 28.35},  {"sh600010", "包钢股份", "BGGF", 2.83},
    {"sh600011", "华能国际", "HNGJ", 7.12},   {"sh600015", "华夏银行", "HXYH", 10.47},
    {"sh600016", "民生银行", "MSYH", 9.28},   {"sh600018", "上港集团", "SGJT", 4.96},
    {"sh600019", "宝钢股份", "BGGF", 5.61},   {"sh600028", "中国石化", "ZGSH", 4.86},
    {"sh600029", "南方航空", "NFHK", 6.58},   {"sh600030", "中信证券", "ZXZQ", 16.84},
    {"sh600031", "三一重工", "SYZG", 6.04},   {"sh600036", "招商银行", "ZSYH", 17.72},
    {"sh600048", "保利地产", "BLDC", 9.37},   {"sh600050", "中国联通", "ZGLT", 4.03},
    {"sh600104", "上汽集团", "SQJT", 21.49},  {"sh600111", "北方稀土", "BFXT", 11.06},
    {"sh600276", "恒瑞医药", "HRYY", 44.27},  {"sh600309", "万华化学", "WHHX", 22.13},
    {"sh600436", "片仔癀", "PZH", 50.62},     {"sh600519", "贵州茅台", "GZMT", 301.5},
    {"sh600585", "海螺水泥", "HLSN", 16.39},  {"sh600588", "用友网络", "YYWL", 16.87},
    {"sh600690", "青岛海尔", "QDHE", 9.64},   {"sh600809", "山西汾酒", "SXFJ", 24.33},
    {"sh600837", "海通证券", "HTZQ", 14.25},  {"sh600887", "伊利股份", "YLGF", 17.14},
    {"sh600900", "长江电力", "CJDL", 13.79},  {"sh601006", "大秦铁路", "DQTL", 7.02},
    {"sh601088", "中国神华", "ZGSH", 15.06},  {"sh601111", "中国国航", "ZGGH", 7.49},
    {"sh601166", "兴业银行", "XYYH", 15.28},  {"sh601186", "中国铁建", "ZGTJ", 10.12},
    {"sh601288", "农业银行", "NYYH", 3.09},   {"sh601318", "中国平安", "ZGPA", 33.71},
    {"sh601328", "交通银行", "JTYH", 5.63},   {"sh601390", "中国中铁", "ZGZT", 7.66},
    {"sh601398", "工商银行", "GSYH", 4.27},   {"sh601601", "中国太保", "ZGTB", 25.04},
    {"sh601628", "中国人寿", "ZGRS", 22.18},  {"sh601668", "中国建筑", "ZGJZ", 6.95},
    {"sh601688", "华泰证券", "HTZQ", 17.46},  {"sh601766", "中国中车", "ZGZC", 9.21},
    {"sh601800", "中国交建", "ZGJJ", 12.57},  {"sh601857", "中国石油", "ZGSY", 7.15},
    {"sh601888", "中国国旅", "ZGGL", 42.36},  {"sh601939", "建设银行", "JSYH", 5.08},
    {"sh601988", "中国银行", "ZGYH", 3.29},   {"sh601989", "中国重工", "ZGZG", 6.43},
    {"sh603288", "海天味业", "HTWY", 31.52},  {"sz000001", "平安银行", "PAYH", 9.12},
    {"sz000002", "万科A", "WKA", 24.43},      {"sz000063", "中兴通讯", "ZXTX", 14.73},
    {"sz000069", "华侨城A", "HQCA", 6.92},    {"sz000100", "TCL集团", "TCLJT", 3.03},
    {"sz000157", "中联重科", "ZLZK", 4.61},   {"sz000333", "美的集团", "MDJT", 27.85},
    {"sz000338", "潍柴动力", "WCDL", 9.73},   {"sz000402", "金融街", "JRJ", 9.88},
    {"sz000425", "徐工机械", "XGJX", 3.87},   {"sz000538", "云南白药", "YNBY", 69.02},
    {"sz000568", "泸州老窖", "LZLJ", 31.76},  {"sz000625", "长安汽车", "CAQC", 15.32},
    {"sz000651", "格力电器", "GLDQ", 23.69},  {"sz000725", "京东方A", "JDFA", 2.61},
    {"sz000768", "中航飞机", "ZHFJ", 19.54},  {"sz000776", "广发证券", "GFZQ", 16.98},
    {"sz000858", "五粮液", "WLY", 34.21},     {"sz000895", "双汇发展", "SHFZ", 21.16},
    {"sz002024", "苏宁云商", "SNYS", 10.82},  {"sz002027", "分众传媒", "FZCM", 14.37},
    {"sz002142", "宁波银行", "NBYH", 15.93},  {"sz002230", "科大讯飞", "KDXF", 33.07},
    {"sz002236", "大华股份", "DHGF", 16.44},  {"sz002304", "洋河股份", "YHGF", 75.18},
    {"sz002415", "海康威视", "HKWS", 26.49},  {"sz002460", "赣锋锂业", "GFLY", 28.56},
    {"sz002475", "立讯精密", "LXJM", 21.73},  {"sz002594", "比亚迪", "BYD", 58.64},
    {"sz300003", "乐普医疗", "LPYL", 17.28},  {"sz300014", "亿纬锂能", "YWLN", 21.62},
    {"sz300015", "爱尔眼科", "AEYK", 27.43},  {"sz300024", "机器人", "JQR", 27.15},
    {"sz300059", "东方财富", "DFCF", 17.94},  {"sz300070", "碧水源", "BSY", 19.06},
    {"sz300104", "乐视网", "LSW", 42.18},     {"sz300124", "汇川技术", "HCJS", 17.63},
    {"sz300136", "信维通信", "XWTX", 23.08},  {"sz300750", "宁德时代", "NDSD", 72.35},
    {"sz300760", "迈瑞医疗", "MRYL", 83.47},
    // Linked from the sample live feed.
    {"sh600438", "通威股份", "TWGF", 7.08},   {"sh601012", "隆基绿能", "LJLN", 15.62},
    {"sh601899", "紫金矿业", "ZJKY", 3.12},
};

// The three market indexes, answered by "q.php" and listed for the search.
const KnownStock kIndexes[] = {
    {"sh000001", "上证指数", "SZZS", 3054.30},
    {"sz399001", "深证成指", "SZCZ", 10487.52},
    {"sz399006", "创业板指", "CYBZ", 2131.86},
};

// Halted while the company reorganises; the watchlist's suspension check finds them.
const char *const kSuspended[] = {"sz000002", "sz300104"};

// Words the generated companies are named from, each with the initials of its
// characters, so that the search by initials works on them too.
const char *const kPrefixes[][2] = {
    {"华兴", "HX"}, {"东方", "DF"}, {"中天", "ZT"}, {"金山", "JS"}, {"天津", "TJ"}, {"北京", "BJ"}, {"上海", "SH"},
    {"广州", "GZ"}, {"深圳", "SZ"}, {"浙江", "ZJ"}, {"江苏", "JS"}, {"山东", "SD"}, {"四川", "SC"}, {"湖南", "HN"},
    {"湖北", "HB"}, {"福建", "FJ"}, {"安徽", "AH"}, {"河南", "HN"}, {"重庆", "CQ"}, {"西安", "XA"}, {"长城", "CC"},
    {"长江", "CJ"}, {"黄河", "HH"}, {"泰山", "TS"}, {"华东", "HD"}, {"华北", "HB"}, {"华南", "HN"}, {"西部", "XB"},
    {"南方", "NF"}, {"北方", "BF"}, {"海南", "HN"}, {"云南", "YN"}, {"贵州", "GZ"}, {"广西", "GX"}, {"新疆", "XJ"},
    {"宁波", "NB"}, {"厦门", "XM"}, {"青岛", "QD"}, {"大连", "DL"}, {"沈阳", "SY"}, {"恒信", "HX"}, {"恒通", "HT"},
    {"国信", "GX"}, {"国泰", "GT"}, {"宏达", "HD"}, {"鸿达", "HD"}, {"金龙", "JL"}, {"金陵", "JL"}, {"银河", "YH"},
    {"星宇", "XY"}, {"晨光", "CG"}, {"新宇", "XY"}, {"天成", "TC"}, {"天润", "TR"}, {"永安", "YA"}, {"永泰", "YT"},
    {"瑞丰", "RF"}, {"德赛", "DS"}, {"正泰", "ZT"}, {"振华", "ZH"}, {"中科", "ZK"}, {"光明", "GM"}, {"安泰", "AT"},
    {"博达", "BD"}, {"创新", "CX"}, {"飞龙", "FL"}, {"富春", "FC"}, {"海润", "HR"}, {"嘉华", "JH"}, {"凯撒", "KS"},
    {"联创", "LC"}, {"美盈", "MY"}, {"明星", "MX"}, {"南都", "ND"}, {"普天", "PT"}, {"启明", "QM"}, {"荣盛", "RS"},
    {"三元", "SY"}, {"盛达", "SD"}, {"天顺", "TS"}, {"万里", "WL"}, {"维科", "WK"}, {"信达", "XD"}, {"亚太", "YT"},
    {"远东", "YD"}, {"智云", "ZY"}, {"卓越", "ZY"},
};
// With 87 prefixes and 51 suffixes there are 4437 possible names, which is more than the 3040 that
// the boards generate, so the unique-name loop in buildStocks always finds a free one.
const char *const kSuffixes[][2] = {
    {"科技", "KJ"}, {"股份", "GF"}, {"电子", "DZ"}, {"医药", "YY"}, {"生物", "SW"}, {"化工", "HG"}, {"能源", "NY"},
    {"电气", "DQ"}, {"电力", "DL"}, {"实业", "SY"}, {"控股", "KG"}, {"集团", "JT"}, {"传媒", "CM"}, {"通信", "TX"},
    {"软件", "RJ"}, {"信息", "XX"}, {"材料", "CL"}, {"机械", "JX"}, {"重工", "ZG"}, {"钢铁", "GT"}, {"水泥", "SN"},
    {"建设", "JS"}, {"地产", "DC"}, {"置业", "ZY"}, {"物流", "WL"}, {"航运", "HY"}, {"港务", "GW"}, {"旅游", "LY"},
    {"酒业", "JY"}, {"食品", "SP"}, {"农业", "NY"}, {"环保", "HB"}, {"新材", "XC"}, {"光电", "GD"}, {"智能", "ZN"},
    {"精密", "JM"}, {"汽车", "QC"}, {"药业", "YY"}, {"矿业", "KY"}, {"纺织", "FZ"}, {"服饰", "FS"}, {"电器", "DQ"},
    {"装备", "ZB"}, {"动力", "DL"}, {"制药", "ZY"}, {"特钢", "TG"}, {"铝业", "LY"}, {"燃气", "RQ"}, {"水务", "SW"},
    {"高科", "GK"}, {"微电", "WD"},
};

// Code ranges of the boards and how many generated companies each gets.
struct Board {
    // The code prefix the board's codes get.
    const char *exchange;
    // The number just below the board's first code, since a gap is added before each code is used.
    int first;
    // How many generated companies the board gets; codes skipped as already known don't count.
    int count;
};
// Each code is at most 2 above the one before it, so a board never reaches the next range, e.g.
// 600000 + 480 × 2 = 600960 < 601000.
const Board kBoards[] = {
    {"sh", 600000, 480}, {"sh", 601000, 150}, {"sh", 603000, 480},
    {"sz", 0, 480},      {"sz", 2000, 1000},  {"sz", 300000, 450},
};

// The stocks are prefixed codes in rank order; concepts() appends to copies of these lists, never
// to the constants.
struct Concept {
    const char *name;
    QList<const char *> stocks;
};

// Today's sectors in the order they heat up: the day starts with the first five and
// one more joins every step, until all are hot.
const QList<Concept> kTodayConcepts = {
    {"深港通", {"sz000002", "sz000333", "sz000651", "sz000858", "sz002415"}},
    {"锂电池", {"sz300750", "sz002460", "sz300014", "sz002594"}},
    {"白酒", {"sh600519", "sz000858", "sz000568", "sz002304", "sh600809"}},
    {"人工智能", {"sz002230", "sz002415", "sz300024", "sz002236"}},
    {"券商", {"sh600030", "sz300059", "sh601688", "sz000776", "sh600837"}},
    {"一带一路", {"sh601186", "sh601390", "sh601800", "sh601668", "sh601766"}},
    {"新能源汽车", {"sz002594", "sz000625", "sz300124", "sh600104"}},
    {"保险", {"sh601318", "sh601628", "sh601601"}},
    {"智能家居", {"sz000333", "sz000651", "sh600690", "sz000100"}},
    {"高铁", {"sh601766", "sh601006", "sh601390"}},
    {"国产芯片与半导体", {"sz000725", "sz002475", "sz300136", "sh601989"}},
    {"环保", {"sz300070", "sh600011", "sh600900"}},
    {"互联网金融与大数据", {"sz300059", "sh600588", "sz002024"}},
};
// Even at step 0 or below, this many of today's sectors are listed.
constexpr int kTodayConceptsAtStart = 5;
// Stocks that move from one of today's sectors to another at every step, each
// joining the end of its sector's list.
const char *const kMovingStocks[] = {"sz000069", "sh601888", "sz002027"};
// At 65 seconds after construction the step is 65 / 20 = 3, in whole steps.
constexpr int kConceptStepSeconds = 20;

// Sent as the "his" list; unlike today's sectors it never changes with the step.
const QList<Concept> kEarlierConcepts = {
    {"银行", {"sh600036", "sh601398", "sz000001", "sz002142", "sh601166"}},
    {"稀土永磁", {"sh600111", "sh600010"}},
    {"家电", {"sz000333", "sz000651", "sh600690"}},
    {"通信设备", {"sz000063", "sh600050", "sz300136", "sz002475"}},
    {"医疗服务", {"sz300760", "sz300003", "sz300015"}},
    {"创新药", {"sh600276", "sz000538", "sh600436"}},
    {"国企改革", {"sh600104", "sh601857", "sh600028", "sh601088"}},
    {"航空机场", {"sh601111", "sh600029", "sz000768", "sh600004", "sh600009"}},
    {"食品饮料", {"sh600887", "sh603288", "sz000895"}},
    {"工程机械", {"sh600031", "sz000157", "sz000425", "sz000338"}},
};

} // namespace

// The fixed seed makes the quote walk and the lot sizes repeat when the same requests come in the
// same order. The clock starts here, so the sector step counts from construction.
MarketStandIn::MarketStandIn(QObject *parent)
    : QObject(parent)
    , m_random(20160722)
{
    m_conceptClock.start();
    buildStocks();
    for (const char *code : kSuspended)
        m_suspended.insert(QString::fromLatin1(code));
}

MarketStandIn::~MarketStandIn() = default;

// A fixed +8 hour offset stands for Beijing time without the zone database; the minute of day here
// is 14 × 60 + 5 = 845.
QDateTime MarketStandIn::defaultChartMoment()
{
    // A Friday, a little after two in the afternoon: most of the day's line is drawn.
    return QDateTime(QDate(2016, 7, 22), QTime(14, 5), QTimeZone(8 * 3600));
}

// The order of the blocks matters: quoteArray and stockListBody treat every position at or past
// m_listedCount as an index.
void MarketStandIn::buildStocks()
{
    // Holds every name used so far, the known ones included, so that no generated company repeats
    // a name.
    QSet<QString> names;
    for (const KnownStock &known : kKnownStocks) {
        // The price starts at the last close.
        Stock stock{QString::fromLatin1(known.code), u(known.name), QString::fromLatin1(known.spell), known.lastClose,
                    known.lastClose};
        names.insert(stock.name);
        // The position is recorded before the append, so it is the position the new entry takes.
        m_index.insert(stock.code, m_stocks.size());
        m_stocks << stock;
    }

    // A fixed seed: every run lists the same companies under the same codes.
    QRandomGenerator random(8);
    const int prefixCount = int(std::size(kPrefixes));
    const int suffixCount = int(std::size(kSuffixes));
    for (const Board &board : kBoards) {
        // The first code is first + 1 or first + 2, never first itself, e.g. 600001 or 600002 on
        // the first board.
        int number = board.first;
        for (int made = 0; made < board.count;) {
            // Codes are handed out in order with small gaps, as boards fill up.
            number += 1 + int(random.bounded(2));
            // Zero-padded to six digits: "sz" with 2003 gives "sz002003".
            const QString code = QString::fromLatin1(board.exchange) + QStringLiteral("%1").arg(number, 6, 10, QLatin1Char('0'));
            // A known stock keeps its code. made is not raised, so the loop draws another number
            // instead.
            if (m_index.contains(code))
                continue;
            int p = 0;
            int s = 0;
            QString name;
            // Each retry draws a fresh prefix and suffix until the name is unused.
            do {
                p = int(random.bounded(prefixCount));
                s = int(random.bounded(suffixCount));
                name = u(kPrefixes[p][0]) + u(kSuffixes[s][0]);
            } while (names.contains(name));
            names.insert(name);
            // Most shares trade between 3 and 40 yuan, a few far above.
            const double base = 3.0 + random.bounded(3700) / 100.0;
            // One draw in twenty triples the base, e.g. 20.00 becomes 60.00.
            const double close = random.bounded(20) == 0 ? base * 3.0 : base;
            Stock stock{code, name, QString::fromLatin1(kPrefixes[p][1]) + QString::fromLatin1(kSuffixes[s][1]),
                        std::round(close * 100.0) / 100.0, 0};
            stock.price = stock.lastClose;
            m_index.insert(code, m_stocks.size());
            m_stocks << stock;
            ++made;
        }
    }
    // Everything before this position is a listed stock, and everything from it on is an index.
    m_listedCount = m_stocks.size();
    // The indexes go into m_index too, so quotes, stock() and watchlistAdd accept their codes.
    for (const KnownStock &index : kIndexes) {
        m_index.insert(QString::fromLatin1(index.code), m_stocks.size());
        m_stocks << Stock{QString::fromLatin1(index.code), u(index.name), QString::fromLatin1(index.spell),
                          index.lastClose, index.lastClose};
    }
}

// Every path below shares one wrapper, so scripting a reply or a code works the same for each of
// them.
void MarketStandIn::install(StandInServer &server, AccountStandIn *accounts)
{
    m_accounts = accounts;
    // A handler that outlives this object sees a null pointer and answers 503 instead of calling
    // into freed memory.
    QPointer<MarketStandIn> self(this);
    // server is captured by reference only for the registration calls; the handlers keep only
    // self, path and handler.
    const auto add = [&server, self](const QString &role, const QByteArray &path,
                                     ScriptedReply (MarketStandIn::*handler)(const RecordedRequest &)) {
        // Capturing the path lets each handler look up the replies scripted for its own path.
        server.setHandler(role, path, [self, path, handler](const RecordedRequest &request) {
            if (!self)
                return ScriptedReply::json(R"({"code":0,"msg":"unavailable"})", 503);
            // A whole scripted reply comes first, then a scripted code and message wrapped by
            // envelope(), and only then the real handler.
            if (const auto scripted = self->m_scriptedReplies.constFind(path); scripted != self->m_scriptedReplies.cend())
                return *scripted;
            if (self->m_scripted.contains(path)) {
                const auto scripted = self->m_scripted.value(path);
                return envelope(scripted.first, scripted.second);
            }
            return (self->*handler)(request);
        });
    };
    add(QStringLiteral("quotation"), "/q.php", &MarketStandIn::quotes);
    add(QStringLiteral("quotation"), "/esp.php", &MarketStandIn::suspension);
    add(QStringLiteral("watchlist"), "/mystock/get", &MarketStandIn::watchlistGet);
    add(QStringLiteral("watchlist"), "/mystock/add", &MarketStandIn::watchlistAdd);
    add(QStringLiteral("watchlist"), "/mystock/dels", &MarketStandIn::watchlistDelete);
    add(QStringLiteral("main"), "/stock/list", &MarketStandIn::stockList);
    add(QStringLiteral("main"), "/bk/get", &MarketStandIn::concepts);
    // The chart role takes any path here, so chart() itself rejects the paths it doesn't serve.
    // Scripted replies are never consulted for charts.
    server.setDefaultHandler(QStringLiteral("chart"), [self](const RecordedRequest &request) {
        return self ? self->chart(request) : ScriptedReply::text("unavailable", "text/plain", 503);
    });
}

// Inserting a session id again replaces the account it maps to.
void MarketStandIn::addSession(const QString &sid, const QString &account)
{
    m_sessions.insert(sid, account);
}

// The list includes sz000002, one of the halted stocks, so a new account's watchlist already holds
// a suspension.
QStringList MarketStandIn::defaultWatchlist()
{
    return {QStringLiteral("sh600519"), QStringLiteral("sz000001"), QStringLiteral("sh601318"),
            QStringLiteral("sz300059"), QStringLiteral("sz000002"), QStringLiteral("sz002415"),
            QStringLiteral("sh600036")};
}

// Unlike watchlistOf, this only reads: an account without its own list gets a fresh default, and
// nothing is stored.
QStringList MarketStandIn::watchlist(const QString &account) const
{
    const QString key = StandInReplies::accountKey(account, m_accounts);
    return m_watchlists.contains(key) ? m_watchlists.value(key) : defaultWatchlist();
}

// Replaces the whole list under the same account key that the handlers use; the codes are not
// checked.
void MarketStandIn::setWatchlist(const QString &account, const QStringList &prefixedCodes)
{
    m_watchlists.insert(StandInReplies::accountKey(account, m_accounts), prefixedCodes);
}

// The first edit stores a copy of the default list, so later adds and deletes change only this
// account's list. Callers here use the returned reference before m_watchlists changes again.
QStringList &MarketStandIn::watchlistOf(const QString &accountKey)
{
    if (!m_watchlists.contains(accountKey))
        m_watchlists.insert(accountKey, defaultWatchlist());
    return m_watchlists[accountKey];
}

// Returns a copy, so a price that quoteArray moves later does not show in it.
std::optional<MarketStandIn::Stock> MarketStandIn::stock(const QString &prefixedCode) const
{
    const qsizetype index = m_index.value(prefixedCode, -1);
    if (index < 0)
        return std::nullopt;
    return m_stocks.at(index);
}

// An override is returned as it stands, for both the short and the full form, and the price walk
// is skipped for that stock.
void MarketStandIn::setQuoteOverride(const QString &prefixedCode, const QJsonArray &values)
{
    m_quoteOverrides.insert(prefixedCode, values);
}

void MarketStandIn::setSuspended(const QString &prefixedCode, bool suspended)
{
    if (suspended)
        m_suspended.insert(prefixedCode);
    else
        m_suspended.remove(prefixedCode);
}

// The code and message are sent through envelope() in place of the handler's reply, unless a whole
// scripted reply exists for the same path.
void MarketStandIn::setScriptedCode(const QByteArray &path, int code, const QString &msg)
{
    m_scripted.insert(path, {code, msg});
}

// An empty result means no session was found; the watchlist handlers answer -1 in that case.
QString MarketStandIn::accountOf(const RecordedRequest &request) const
{
    return StandInReplies::accountOf(request, m_sessions, m_accounts);
}

// Takes the stock by reference because the walk stores its new price, which the next quote starts
// from. The short form has 4 values: price, last close, change and change in percent. The full
// form adds 7 day figures and then four groups of five levels, 31 values in all.
QJsonArray MarketStandIn::quoteArray(Stock &stock, bool fullForm)
{
    if (m_quoteOverrides.contains(stock.code))
        return m_quoteOverrides.value(stock.code);

    const bool suspended = m_suspended.contains(stock.code);
    if (!suspended && m_quotesMove) {
        // A small random walk, held inside the daily limit of ±10 %.
        const double step = (m_random.generateDouble() - 0.5) * 0.004;
        // With a last close of 16.21 the limit is 1.621, which holds the price within 14.589 to
        // 17.831.
        const double limit = stock.lastClose * 0.1;
        stock.price = std::clamp(stock.price * (1.0 + step), stock.lastClose - limit, stock.lastClose + limit);
    }
    const MarketCharts::DayQuote day = dayQuoteOf(stock);
    const double price = day.price;
    // Uses the rounded day price: at 16.50 against 16.21 the change is 0.29 and the ratio is
    // 1.789, sent as "1.79".
    const double change = suspended ? 0.0 : price - stock.lastClose;
    const double ratio = suspended ? 0.0 : change / stock.lastClose * 100.0;
    // A halted stock reports a price of plain "0".
    QJsonArray values{suspended ? QStringLiteral("0") : money(price), money(stock.lastClose), money(change), money(ratio)};
    if (!fullForm)
        return values;

    // The position in m_stocks tells indexes apart, since buildStocks appends them after
    // m_listedCount.
    const bool isIndex = m_index.value(stock.code) >= m_listedCount;
    // qHash is given an explicit seed of 0 so the value stays fixed per code. dayQuoteOf derives
    // the same seed.
    const int seed = int(qHash(stock.code, 0) % 1000000);
    const double open = day.open;
    const double high = day.high;
    const double low = day.low;
    // For a seed of 123456 the volume is 100 × 133456 = 13,345,600. The index factor of 1000 can
    // reach about 9.1e10, which is beyond the range of int, hence qint64.
    const qint64 volume = suspended ? 0 : qint64(100) * (10000 + seed % 900000) * (isIndex ? 1000 : 1);
    // The turnover goes out in tens of yuan: the app divides it by 1000 and shows 万 (10,000 yuan).
    const double turnover = double(volume) * (price > 0 ? price : stock.lastClose) / 10.0;
    values << (suspended ? QStringLiteral("0") : money(open)) << money(high) << money(low)
           << (suspended ? QStringLiteral("0") : money(price - 0.01)) << (suspended ? QStringLiteral("0") : money(price))
           << QString::number(volume) << QString::number(turnover, 'f', 0);
    // Five prices that step down one cent at a time from price − 0.01.
    for (int level = 0; level < 5; ++level)
        values << (suspended || isIndex ? QStringLiteral("0") : money(price - 0.01 * (level + 1)));
    // Lot sizes from 300 to 40,200 in hundreds. Halted stocks and indexes take the "0" branch, so
    // they draw no random numbers.
    for (int level = 0; level < 5; ++level)
        values << (suspended || isIndex ? QStringLiteral("0") : QString::number(100 * (3 + m_random.bounded(400))));
    // Five prices that step up one cent at a time from the price itself.
    for (int level = 0; level < 5; ++level)
        values << (suspended || isIndex ? QStringLiteral("0") : money(price + 0.01 * level));
    for (int level = 0; level < 5; ++level)
        values << (suspended || isIndex ? QStringLiteral("0") : QString::number(100 * (3 + m_random.bounded(400))));
    return values;
}

// Everything except the price comes from the per-code seed, so the day's open, high and low stay
// fixed while the price walks.
MarketCharts::DayQuote MarketStandIn::dayQuoteOf(const Stock &stock) const
{
    MarketCharts::DayQuote day;
    day.code = stock.code;
    day.lastClose = stock.lastClose;
    day.suspended = m_suspended.contains(stock.code);
    day.price = day.suspended ? 0.0 : std::round(stock.price * 100.0) / 100.0;
    // Fixed per stock, so that the day's figures stay put between requests.
    const int seed = int(qHash(stock.code, 0) % 1000000);
    // seed % 200 − 100 lies in [−100, 99], which puts the open within −1 % to +0.99 % of the last
    // close. For example, seed 123456 gives 56 − 100 = −44, and 16.21 × 0.9956 rounds to 16.14.
    day.open = std::round(stock.lastClose * (1.0 + (seed % 200 - 100) / 10000.0) * 100.0) / 100.0;
    // The high adds 0 to 6 cents above the highest of the three. Seed 123456 gives 123456 % 7 = 4,
    // so 4 cents.
    day.high = day.suspended ? 0.0 : std::max({day.open, day.price, stock.lastClose}) + 0.01 * (seed % 7);
    // The low subtracts 0 to 4 cents and never goes below 0.01. The open is not zeroed for a halt
    // here; quoteArray sends "0" for it instead.
    day.low = day.suspended ? 0.0 : std::max(0.01, std::min({day.open, day.price, stock.lastClose}) - 0.01 * (seed % 5));
    return day;
}

std::optional<MarketCharts::DayQuote> MarketStandIn::dayQuote(const QString &prefixedCode) const
{
    const qsizetype index = m_index.value(prefixedCode, -1);
    if (index < 0)
        return std::nullopt;
    return dayQuoteOf(m_stocks.at(index));
}

// The counter rises before validation, so rejected paths count as well. For
// "/appnews/astock_d/kline/sh600519.gif", split gives five parts, the first of which is empty.
ScriptedReply MarketStandIn::chart(const RecordedRequest &request)
{
    ++m_chartRequests;
    // "/appnews/astock_d/<kind>/<prefixed code>.gif"; the time after "?" only defeats caches.
    const QStringList parts = QString::fromLatin1(request.path).split(QLatin1Char('/'));
    const auto notFound = [] { return ScriptedReply::text("no such chart", "text/plain; charset=utf-8", 404); };
    if (parts.size() != 5 || !parts.at(0).isEmpty() || parts.at(1) != u"appnews" || parts.at(2) != u"astock_d"
        || !parts.at(4).endsWith(QLatin1String(".gif")))
        return notFound();
    const std::optional<MarketCharts::Kind> kind = MarketCharts::kindForPathSegment(parts.at(3));
    // chopped(4) drops ".gif" and leaves the code.
    const QString code = parts.at(4).chopped(4);
    const std::optional<MarketCharts::DayQuote> quote = isPrefixedCode(code) ? dayQuote(code) : std::nullopt;
    if (!kind || !quote)
        return notFound();
    // Without zone data the fixed +8 hour offset gives the same Beijing wall clock.
    QTimeZone beijing(QByteArrayLiteral("Asia/Shanghai"));
    if (!beijing.isValid())
        beijing = QTimeZone(8 * 3600);
    // A set chart moment pins the drawing to one time; otherwise the real time in Beijing is used.
    // At 14:05 the minute of day is 845.
    const QDateTime now = m_chartMoment.isValid() ? m_chartMoment : QDateTime::currentDateTimeUtc().toTimeZone(beijing);
    const int minuteOfDay = now.time().hour() * 60 + now.time().minute();
    return ScriptedReply::text(MarketCharts::png(*kind, *quote, now.date(), minuteOfDay), "image/png");
}

// Each token becomes a key as sent, e.g. "s_sh600519" for the short form. A token repeated in one
// request walks the price again and overwrites the earlier entry.
ScriptedReply MarketStandIn::quotes(const RecordedRequest &request)
{
    QJsonObject reply;
    for (const QString &token : request.queryValue(QStringLiteral("l")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const bool shortForm = token.startsWith(QLatin1String("s_"));
        const QString code = shortForm ? token.mid(2) : token;
        // The server knows prefixed codes only; anything else gets no entry.
        const qsizetype index = isPrefixedCode(code) ? m_index.value(code, -1) : -1;
        if (index < 0)
            continue;
        // m_stocks is indexed without const, so the walk's new price is kept for the next request.
        reply.insert(token, quoteArray(m_stocks[index], !shortForm));
    }
    return ScriptedReply::json(compact(reply));
}

// The bare six-character code doesn't say which exchange it belongs to, so both prefixes are
// tried; "000002" answers "1" because sz000002 is halted.
ScriptedReply MarketStandIn::suspension(const RecordedRequest &request)
{
    const QString code = request.queryValue(QStringLiteral("code"));
    const bool suspended = code.size() == 6
                           && (m_suspended.contains(QStringLiteral("sh") + code) || m_suspended.contains(QStringLiteral("sz") + code));
    return ScriptedReply::text(suspended ? "1" : "0", "text/html; charset=utf-8");
}

// The login check comes before the parameter check, so a request without a session gets -1 even
// when bus and busid are wrong. Reading the list also stores the default for this account.
ScriptedReply MarketStandIn::watchlistGet(const RecordedRequest &request)
{
    const QString account = accountOf(request);
    if (account.isEmpty())
        return envelope(-1, u("请先登录"));
    if (request.queryValue(QStringLiteral("bus")) != u"1" || request.queryValue(QStringLiteral("busid")) != u"1")
        return envelope(0, u("参数错误"));
    QJsonArray data;
    for (const QString &code : watchlistOf(account)) {
        const std::optional<Stock> listed = stock(code);
        // A code that is not in the catalogue is still listed, with an empty name.
        data.append(QJsonObject{{QStringLiteral("code"), code}, {QStringLiteral("name"), listed ? listed->name : QString()}});
    }
    return envelope(1, QString(), data);
}

// stock() also finds the indexes, so an index code can be added too. A duplicate answers 2 and
// leaves the list unchanged.
ScriptedReply MarketStandIn::watchlistAdd(const RecordedRequest &request)
{
    const QString account = accountOf(request);
    if (account.isEmpty())
        return envelope(-1, u("请先登录"));
    const QString code = request.queryValue(QStringLiteral("code"));
    if (request.queryValue(QStringLiteral("bus")) != u"1" || !isPrefixedCode(code) || !stock(code))
        return envelope(0, u("股票代码错误"));
    QStringList &codes = watchlistOf(account);
    if (codes.contains(code))
        return envelope(2, u("该股票已在自选股中"));
    codes << code;
    return envelope(1, u("添加成功"));
}

// Codes that are not in the list are ignored, and the reply is still a success.
ScriptedReply MarketStandIn::watchlistDelete(const RecordedRequest &request)
{
    const QString account = accountOf(request);
    if (account.isEmpty())
        return envelope(-1, u("请先登录"));
    const QStringList codes = request.queryValue(QStringLiteral("code")).split(QLatin1Char(','), Qt::SkipEmptyParts);
    if (request.queryValue(QStringLiteral("bus")) != u"1" || codes.isEmpty())
        return envelope(0, u("删除失败"));
    QStringList &list = watchlistOf(account);
    for (const QString &code : codes)
        list.removeAll(code);
    return envelope(1, u("删除成功"));
}

// The body is built on the first call and reused. Codes, names and initials never change after
// buildStocks, so the cached copy stays correct.
QByteArray MarketStandIn::stockListBody() const
{
    if (m_stockListBody.isEmpty()) {
        QJsonArray data;
        for (qsizetype i = 0; i < m_stocks.size(); ++i) {
            const Stock &stock = m_stocks.at(i);
            // Listed stocks go out bare, as the list has always carried them; the
            // indexes keep their prefix, since their digits are shared with stocks.
            const QString code = i < m_listedCount ? stock.code.mid(2) : stock.code;
            data.append(QJsonObject{{QStringLiteral("data"), QJsonObject{{QStringLiteral("c"), code},
                                                                         {QStringLiteral("n"), stock.name},
                                                                         {QStringLiteral("p"), stock.spell}}}});
        }
        m_stockListBody = compact(QJsonObject{{QStringLiteral("code"), 1}, {QStringLiteral("msg"), QString()},
                                              {QStringLiteral("data"), data}});
    }
    return m_stockListBody;
}

// Requests are counted even when m_stockListCode turns them away.
ScriptedReply MarketStandIn::stockList(const RecordedRequest &)
{
    ++m_stockListRequests;
    if (m_stockListCode != 1)
        return envelope(m_stockListCode, u("股票列表暂不可用"));
    return ScriptedReply::json(stockListBody());
}

// A set step takes priority over the clock.
int MarketStandIn::conceptStep() const
{
    if (m_conceptStep)
        return *m_conceptStep;
    return int(m_conceptClock.elapsed() / 1000 / kConceptStepSeconds);
}

// Returns five plus the step, clamped to the range 5 to 13: step 3 gives 8, a negative step gives
// 5, and step 20 gives 13.
int MarketStandIn::todayConceptCount(int step)
{
    return int(qBound(qsizetype(kTodayConceptsAtStart), qsizetype(kTodayConceptsAtStart) + qMax(0, step),
                      kTodayConcepts.size()));
}

// "now" carries the ranks as numbers and "his" carries them as strings.
ScriptedReply MarketStandIn::concepts(const RecordedRequest &)
{
    const int step = conceptStep();
    const auto list = [this](const QList<Concept> &concepts, bool rankAsText) {
        QJsonArray array;
        for (const Concept &sector : concepts) {
            QJsonArray stocks;
            // Ranks are 1-based in list order, so an appended moving stock ranks last.
            int rank = 0;
            for (const char *code : sector.stocks) {
                const std::optional<Stock> listed = stock(QString::fromLatin1(code));
                ++rank;
                // The sector lists carry bare codes, as the stock list does.
                stocks.append(QJsonObject{{QStringLiteral("code"), QString::fromLatin1(code).mid(2)},
                                          {QStringLiteral("name"), listed ? listed->name : QString()},
                                          {QStringLiteral("sort"), rankAsText ? QJsonValue(QString::number(rank))
                                                                              : QJsonValue(rank)}});
            }
            array.append(QJsonObject{{QStringLiteral("bk_name"), u(sector.name)}, {QStringLiteral("stocks"), stocks}});
        }
        return array;
    };
    // Works on a copy, so the appends below never reach kTodayConcepts.
    QList<Concept> today = kTodayConcepts.mid(0, todayConceptCount(step));
    for (int i = 0; i < int(std::size(kMovingStocks)); ++i)
        today[(qMax(0, step) + 3 * i) % today.size()].stocks << kMovingStocks[i];
    return envelope(1, QString(),
                    QJsonObject{{QStringLiteral("now"), list(today, false)},
                                {QStringLiteral("his"), list(kEarlierConcepts, true)}});
}
