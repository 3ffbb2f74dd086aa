#include "platform/text/Images.h"
#include "support/TestMain.h"

#include <QImage>
#include <QMutex>
#include <QtTest>

#include <thread>

namespace {

// Every image rendered while it is alive, as the "velko.images" category reports
// them, with the thread that rendered it.
class RenderLog
{
public:
    struct Render {
        QString message;
        std::thread::id thread;
    };

    RenderLog()
    {
        s_log = this;
        QLoggingCategory::setFilterRules(QStringLiteral("velko.images.debug=true"));
        m_previous = qInstallMessageHandler(&RenderLog::handle);
    }
    ~RenderLog()
    {
        qInstallMessageHandler(m_previous);
        QLoggingCategory::setFilterRules(QString());
        s_log = nullptr;
    }

    QList<Render> renders() const
    {
        const QMutexLocker lock(&m_mutex);
        return m_renders;
    }
    // The renders of `name` at any size.
    QList<Render> rendersOf(const QString &name) const
    {
        QList<Render> found;
        const QString prefix = QStringLiteral("rendered ") + name + QStringLiteral(" at ");
        for (const Render &r : renders()) {
            if (r.message.startsWith(prefix))
                found << r;
        }
        return found;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext &context, const QString &message)
    {
        RenderLog *log = s_log;
        if (log && qstrcmp(context.category, "velko.images") == 0) {
            const QMutexLocker lock(&log->m_mutex);
            log->m_renders << Render{message, std::this_thread::get_id()};
            return;
        }
        if (log && log->m_previous)
            log->m_previous(type, context, message);
    }

    static inline RenderLog *s_log = nullptr;
    QtMessageHandler m_previous = nullptr;
    mutable QMutex m_mutex;
    QList<Render> m_renders;
};

QString sizeText(const QSize &size) { return QStringLiteral("%1x%2").arg(size.width()).arg(size.height()); }

} // namespace

// Named images rendered ahead on another thread (as start-up does for the first
// screen) must be the very images the main thread would have rendered, and rendering
// them ahead must spare the main thread that work.
class tst_Images : public QObject
{
    Q_OBJECT

private slots:
    void preparedImagesLookAsRendered_data();
    void preparedImagesLookAsRendered();
    void namesLookedUpAlreadyAreNotRenderedAgain();
    void preparedUnknownNameStaysNull();
};

void tst_Images::preparedImagesLookAsRendered_data()
{
    QTest::addColumn<QString>("name");
    // A tab icon, a cell's bubble and a picture with gradients and paths.
    QTest::newRow("tab icon") << QStringLiteral("live_chosen");
    QTest::newRow("bubble") << QStringLiteral("live_message_bubble_incoming");
    QTest::newRow("placeholder") << QStringLiteral("live_image_placeholder");
}

void tst_Images::preparedImagesLookAsRendered()
{
    QFETCH(QString, name);
    QPixmap prepared;
    std::thread::id helper;
    {
        RenderLog log;
        std::thread([name, &helper] {
            helper = std::this_thread::get_id();
            Images::prepare({name});
        }).join();
        prepared = Images::named(name);
        QVERIFY(!prepared.isNull());
        // Rendered once, on the helper thread, at its declared size: the main thread
        // took it ready-made.
        const QList<RenderLog::Render> renders = log.rendersOf(name);
        QCOMPARE(renders.size(), 1);
        QVERIFY(renders.first().thread == helper);
        QVERIFY(renders.first().thread != std::this_thread::get_id());
        QVERIFY2(renders.first().message.endsWith(sizeText(prepared.deviceIndependentSize().toSize())),
                 qPrintable(renders.first().message));
    }
    // The same image at an explicit size is rendered here, on the main thread; the
    // prepared one at its declared size must match it pixel for pixel.
    const QSize declared = (prepared.deviceIndependentSize()).toSize();
    const QPixmap rendered = Images::named(name, declared);
    QCOMPARE(prepared.size(), rendered.size());
    QCOMPARE(prepared.devicePixelRatio(), rendered.devicePixelRatio());
    QCOMPARE(prepared.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
             rendered.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    // Taken once, then cached as any named image.
    QCOMPARE(Images::named(name).cacheKey(), prepared.cacheKey());
    QCOMPARE(Images::nameOf(prepared), name);
}

// An image the main thread asked for before the helper came to it is not rendered a
// second time (the helper would be working for nothing).
void tst_Images::namesLookedUpAlreadyAreNotRenderedAgain()
{
    const QString early = QStringLiteral("live_question");
    const QString late = QStringLiteral("live_share_small");
    RenderLog log;
    const QPixmap first = Images::named(early);
    QVERIFY(!first.isNull());
    std::thread([&] { Images::prepare({early, late}); }).join();
    QCOMPARE(log.rendersOf(early).size(), 1);
    QVERIFY(log.rendersOf(early).first().thread == std::this_thread::get_id());
    QCOMPARE(Images::named(early).cacheKey(), first.cacheKey());
    // The other name of the list still comes ready-made.
    QVERIFY(!Images::named(late).isNull());
    QCOMPARE(log.rendersOf(late).size(), 1);
    QVERIFY(log.rendersOf(late).first().thread != std::this_thread::get_id());
}

void tst_Images::preparedUnknownNameStaysNull()
{
    std::thread([] { Images::prepare({QStringLiteral("no_such_image")}); }).join();
    QVERIFY(Images::named(QStringLiteral("no_such_image")).isNull());
    QVERIFY(Images::named(QStringLiteral("live")).cacheKey() != 0);
}

VELKO_TEST_MAIN(tst_Images)
#include "tst_images.moc"
