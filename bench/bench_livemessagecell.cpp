// Row heights of the live feed: the table asks for every row's height on each
// reload (every poll that brings messages), so a feed of a few thousand messages
// must not render and measure each message's HTML again every time.
//   cold: every message rendered and measured (the first reload);
//   warm: the same messages again (every later reload).
// Run a release build for figures.
#include "live/QNLiveMessageCell.h"
#include "live/model/QNLiveMessageItem.h"
#include "platform/foundation/Device.h"

#include <QtTest>

namespace {

constexpr int kMessages = 2000;

struct Stock
{
    const char *name;
    const char *code;
};

const Stock kStocks[] = {{"浦发银行", "600000"}, {"招商银行", "600036"}, {"贵州茅台", "600519"},
                         {"中国平安", "601318"}, {"万科A", "000002"},    {"格力电器", "000651"},
                         {"宁德时代", "300750"}, {"比亚迪", "002594"}};

QList<std::shared_ptr<QNLiveMessageItem>> feed()
{
    QList<std::shared_ptr<QNLiveMessageItem>> out;
    out.reserve(kMessages);
    for (int i = 0; i < kMessages; ++i) {
        const Stock &s = kStocks[i % 8];
        const QString link = QStringLiteral("<a href=\"http://finance.example.com/app/hq/stock/%1%2\" data-name=\"%3\">%3(%2)</a>")
                                 .arg(QLatin1String(s.code[0] == '6' ? "sh" : "sz"), QLatin1String(s.code),
                                      QString::fromUtf8(s.name));
        QString html;
        switch (i % 4) {
        case 0:
            html = QStringLiteral("<p>【异动】<b>银行板块</b>午后快速拉升，%1涨超%2%，兴业银行等跟涨，板块成交额较昨日明显放大。</p>")
                       .arg(link)
                       .arg(i % 9 + 1);
            break;
        case 1:
            html = QStringLiteral("<p>%1公告，公司拟以自有资金回购股份，回购价格不超过<b>%2元/股</b>。</p><p>消息公布后股价<mark>直线拉升</mark>。</p>")
                       .arg(link)
                       .arg(10 + i % 40);
            break;
        case 2:
            html = QStringLiteral("券商股明天还能追吗？第%1问").arg(i);
            break;
        default:
            html = QStringLiteral("<p>%1盘中触及涨停，封单超过%2万手。</p><img src=\"http://img.example.com/live/%3.jpg\">")
                       .arg(link)
                       .arg(i % 20 + 1)
                       .arg(i);
            break;
        }
        auto item = std::make_shared<QNLiveMessageItem>();
        item->setAuthorId(i % 4 == 2 ? 0 : quint64(i % 2 + 1));
        item->setContent(html);
        item->setPublishTime(QStringLiteral("2016-07-22 09:30:15"));
        out << item;
    }
    return out;
}

double allHeights(const QList<std::shared_ptr<QNLiveMessageItem>> &items)
{
    double total = 0;
    for (const auto &item : items)
        total += QNLiveMessageCell::tableView(nullptr, item);
    return total;
}

} // namespace

class bench_LiveMessageCell : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cold();
    void warm();

private:
    QList<std::shared_ptr<QNLiveMessageItem>> m_items;
};

void bench_LiveMessageCell::initTestCase()
{
    Device::setScreenSize(375, 667);
    m_items = feed();
    // The first font lookups cost more than any message; keep them out of the figures.
    QNLiveMessageCell::tableView(nullptr, m_items.first());
    QNLiveMessageCell::clearContentCache();
}

void bench_LiveMessageCell::cold()
{
    double total = 0;
    QBENCHMARK {
        QNLiveMessageCell::clearContentCache();
        total = allHeights(m_items);
    }
    QVERIFY(total > kMessages * 60);
}

void bench_LiveMessageCell::warm()
{
    QNLiveMessageCell::clearContentCache();
    const double first = allHeights(m_items);
    double total = 0;
    QBENCHMARK {
        total = allHeights(m_items);
    }
    QCOMPARE(total, first);
}

QTEST_MAIN(bench_LiveMessageCell)
#include "bench_livemessagecell.moc"
