/*
 * Tests for a filter bar that turns a list of shared options into one check box per non-null
 * option, laid out in a centred row with a thin line along the bottom. Each test builds options
 * with makeOption, constructs the bar from them and inspects its boxes, box frames and line frame.
 * Toggling a box runs the option's callback, which the tests record in a Call list to check order,
 * target and new state. Screen size is global state set through Device, so cleanup resets it after
 * every test.
 */
#include "live/QNLiveMessageSenderFilterView.h"
#include "live/model/QNLiveMessageSenderFilterOption.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Button.h"
#include "platform/ui/Label.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "ui/QNCheckBox.h"

#include <QtTest>

using Option = std::shared_ptr<QNLiveMessageSenderFilterOption>;
using Options = QList<Option>;

namespace {

// One recorded callback run: which option fired and the state it reported.
struct Call
{
    // Raw pointer, compared against options held elsewhere or dereferenced while the box still
    // keeps its option alive.
    QNLiveMessageSenderFilterOption *option;
    bool selected;
};

// Builds an option whose callback appends to calls; with a null calls the callback stays empty, so
// toggling such an option records nothing.
Option makeOption(const QString &title, bool selected, QList<Call> *calls)
{
    QNLiveMessageSenderFilterOption::ValueChangedCallback callback;
    if (calls)
        callback = [calls](QNLiveMessageSenderFilterOption &option, bool on) { calls->append({&option, on}); };
    return std::make_shared<QNLiveMessageSenderFilterOption>(title, selected, callback);
}

} // namespace

class tst_QNLiveMessageSenderFilterView : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void cleanup();

    void optionDescription();
    void boxesFollowTheOptions();
    void switchingCallsTheOptionsCallback();
    void tapOnABoxSwitchesIt();
    void boxKeepsItsOption();
    void missingCallbackOrOption();
    void rowIsCentredOnTheScreen_data();
    void rowIsCentredOnTheScreen();
    void hairline();

    void screenshot();
};

void tst_QNLiveMessageSenderFilterView::cleanup()
{
    // Undoes the screen size set by rowIsCentredOnTheScreen so it does not carry over into later
    // tests.
    Device::setScreenSize(0, 0);
}

void tst_QNLiveMessageSenderFilterView::optionDescription()
{
    QNLiveMessageSenderFilterOption on(QStringLiteral("突发君"), true, {});
    // The address part only has to be hex, so the pattern accepts any pointer value.
    QVERIFY(QRegularExpression(QStringLiteral("^<QNLiveMessageSenderFilterOption:0x[0-9a-f]+ title = 突发君, selected = YES>$"))
                .match(on.description())
                .hasMatch());
    QNLiveMessageSenderFilterOption off(QStringLiteral("异动君"), false, {});
    QVERIFY(off.description().endsWith(QStringLiteral("title = 异动君, selected = NO>")));
}

void tst_QNLiveMessageSenderFilterView::boxesFollowTheOptions()
{
    const Options options{makeOption(QStringLiteral("突发君"), true, nullptr),
                          makeOption(QStringLiteral("异动君"), false, nullptr)};
    QNLiveMessageSenderFilterView bar(options);
    const QList<QNCheckBox *> boxes = bar.checkBoxes();
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.at(0)->title(), QStringLiteral("突发君"));
    QCOMPARE(boxes.at(1)->title(), QStringLiteral("异动君"));
    QVERIFY(boxes.at(0)->isChecked());
    QVERIFY(!boxes.at(1)->isChecked());
    for (QNCheckBox *box : boxes) {
        QCOMPARE(box->parentWidget(), &bar);
        QCOMPARE(box->titleLabel()->font().pixelSize(), 13);
        QCOMPARE(box->titleLabel()->textColor(), QColor(0x84, 0x84, 0x84));
    }
    // The bar's own children are the boxes, in the options' order.
    QCOMPARE(bar.findChildren<QNCheckBox *>(Qt::FindDirectChildrenOnly), boxes);
}

void tst_QNLiveMessageSenderFilterView::switchingCallsTheOptionsCallback()
{
    QList<Call> calls;
    const Options options{makeOption(QStringLiteral("突发君"), true, &calls),
                          makeOption(QStringLiteral("异动君"), true, &calls)};
    QNLiveMessageSenderFilterView bar(options);
    const QList<QNCheckBox *> boxes = bar.checkBoxes();

    // Tapping the second box twice and then the first gives three runs: second off, second on,
    // first off.
    boxes.at(1)->statusButton()->sendTouchUpInside();
    boxes.at(1)->statusButton()->sendTouchUpInside();
    boxes.at(0)->statusButton()->sendTouchUpInside();
    QCOMPARE(calls.size(), 3);
    QCOMPARE(calls.at(0).option, options.at(1).get());
    QCOMPARE(calls.at(0).selected, false);
    QCOMPARE(calls.at(1).option, options.at(1).get());
    QCOMPARE(calls.at(1).selected, true);
    QCOMPARE(calls.at(2).option, options.at(0).get());
    QCOMPARE(calls.at(2).selected, false);
    // The boxes hold the state; the options keep what they were made with.
    QVERIFY(options.at(0)->isSelected());
    QVERIFY(options.at(1)->isSelected());
    QVERIFY(!boxes.at(0)->isChecked());
    QVERIFY(boxes.at(1)->isChecked());
}

void tst_QNLiveMessageSenderFilterView::tapOnABoxSwitchesIt()
{
    QList<Call> calls;
    const Options options{makeOption(QStringLiteral("突发君"), true, &calls),
                          makeOption(QStringLiteral("异动君"), true, &calls)};
    QWidget window;
    window.resize(375, 667);
    QNLiveMessageSenderFilterView bar(options, &window);
    bar.setGeometry(0, 0, 375, qRound(H(32)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QNCheckBox *second = bar.checkBoxes().at(1);
    // A real mouse click inside the box near its right edge, not a direct button signal, must
    // still toggle it and fire exactly one callback.
    QTest::mouseClick(second, Qt::LeftButton, {}, QPoint(second->width() - 5, second->height() / 2));
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().option, options.at(1).get());
    QCOMPARE(calls.first().selected, false);
}

void tst_QNLiveMessageSenderFilterView::boxKeepsItsOption()
{
    QList<Call> calls;
    // The options list is a temporary, so once the bar is built only the box keeps the option
    // alive; the callback still receives a live option whose title reads back.
    QNLiveMessageSenderFilterView bar({makeOption(QStringLiteral("突发君"), true, &calls)});
    // Nobody but the box holds the option now.
    bar.checkBoxes().first()->statusButton()->sendTouchUpInside();
    QCOMPARE(calls.size(), 1);
    QCOMPARE(calls.first().option->title(), QStringLiteral("突发君"));
    QCOMPARE(calls.first().selected, false);
}

void tst_QNLiveMessageSenderFilterView::missingCallbackOrOption()
{
    QList<Call> calls;
    // The null entry in the middle gets no box, so three entries give two boxes.
    const Options options{makeOption(QStringLiteral("突发君"), true, nullptr), nullptr,
                          makeOption(QStringLiteral("异动君"), false, &calls)};
    QNLiveMessageSenderFilterView bar(options);
    bar.resize(375, 32);
    const QList<QNCheckBox *> boxes = bar.checkBoxes();
    QCOMPARE(boxes.size(), 2);
    // The first option has no callback, yet its box still toggles.
    boxes.at(0)->statusButton()->sendTouchUpInside();
    QVERIFY(!boxes.at(0)->isChecked());
    boxes.at(1)->statusButton()->sendTouchUpInside();
    QCOMPARE(calls.size(), 1);
    // The second option starts unselected, so its single run reports true.
    QCOMPARE(calls.first().selected, true);

    QNLiveMessageSenderFilterView empty({});
    empty.resize(375, 32);
    empty.show();
    QVERIFY(empty.checkBoxes().isEmpty());
    // An empty bar creates no child widgets but still reports a bottom line frame.
    QVERIFY(empty.findChildren<QWidget *>().isEmpty());
    QCOMPARE(empty.bottomLineFrame(), QRectF(0, 31.5, 375, 0.5));
}

void tst_QNLiveMessageSenderFilterView::rowIsCentredOnTheScreen_data()
{
    QTest::addColumn<QSizeF>("screen");
    QTest::addColumn<int>("count");
    QTest::addColumn<QSize>("barSize");
    QTest::addColumn<double>("firstLeft");
    // Boxes are 58 wide with 18 between them at a 375-wide screen: two boxes span 134, so the
    // first starts at (375 - 134) / 2 = 120.5.
    QTest::newRow("two") << QSizeF(375, 667) << 2 << QSize(375, 32) << 120.5;
    QTest::newRow("one") << QSizeF(375, 667) << 1 << QSize(375, 32) << (375.0 - 58.0) / 2;
    QTest::newRow("three") << QSizeF(375, 667) << 3 << QSize(375, 32) << (375.0 - 3 * 58.0 - 2 * 18.0) / 2;
    // Six boxes span 438, wider than the screen, so the first left is negative (-31.5) and the row
    // overflows both edges equally.
    QTest::newRow("six run past both edges") << QSizeF(375, 667) << 6 << QSize(375, 32)
                                             << (375.0 - 6 * 58.0 - 5 * 18.0) / 2;
    // The first left stays 120.5 with a 200-wide bar, so the row is centred against the screen
    // width, not the bar's.
    QTest::newRow("bar narrower than the screen") << QSizeF(375, 667) << 2 << QSize(200, 40) << 120.5;
    // Everything scales with screen width over 375: here 414 / 375 gives a first left of about
    // 133.03.
    QTest::newRow("larger screen") << QSizeF(414, 736) << 2 << QSize(414, 35) << 120.5 / 375 * 414;
}

void tst_QNLiveMessageSenderFilterView::rowIsCentredOnTheScreen()
{
    QFETCH(QSizeF, screen);
    QFETCH(int, count);
    QFETCH(QSize, barSize);
    QFETCH(double, firstLeft);
    Device::setScreenSize(screen.width(), screen.height());
    Options options;
    for (int i = 0; i < count; ++i)
        options << makeOption(QStringLiteral("君%1").arg(i), i % 2 == 0, nullptr);
    QNLiveMessageSenderFilterView bar(options);
    bar.resize(barSize);
    bar.show();

    // Same scale the data rows use, so widths and gaps follow the screen, not the bar.
    const double scale = screen.width() / 375.0;
    const double width = 58 * scale;
    const double gap = 18 * scale;
    const QList<QNCheckBox *> boxes = bar.checkBoxes();
    QCOMPARE(boxes.size(), count);
    for (int i = 0; i < count; ++i) {
        const QRectF frame = bar.checkBoxFrame(i);
        QCOMPARE(frame.left(), firstLeft + i * (width + gap));
        QCOMPARE(frame.width(), width);
        // Boxes fill 90 percent of the bar height and sit centred vertically.
        QCOMPARE(frame.height(), 0.9 * barSize.height());
        QCOMPARE(frame.center().y(), barSize.height() / 2.0);
        // The widget geometry is the fractional frame with each value rounded on its own.
        QCOMPARE(boxes.at(i)->geometry(), QRect(qRound(frame.x()), qRound(frame.y()), qRound(frame.width()),
                                                qRound(frame.height())));
    }
    if (count == 2 && screen.width() == 375)
        QCOMPARE(bar.checkBoxFrame(1).left(), 196.5);
    // The row stays symmetric about the screen's middle whatever the count.
    QCOMPARE(bar.checkBoxFrame(0).left() + bar.checkBoxFrame(count - 1).right(), screen.width());
}

void tst_QNLiveMessageSenderFilterView::hairline()
{
    QNLiveMessageSenderFilterView bar({makeOption(QStringLiteral("突发君"), true, nullptr)});
    bar.resize(375, 32);
    bar.show();
    // The line is 0.5 tall and its top sits 0.5 above the bar's bottom edge, full bar width.
    QCOMPARE(bar.bottomLineFrame(), QRectF(0, 31.5, 375, 0.5));
    QCOMPARE(bar.bottomLineColor(), QColor(0xdd, 0xdd, 0xdd));
    bar.resize(320, 40);
    // After a resize the line moves with the new height: 40 - 0.5 = 39.5.
    QCOMPARE(bar.bottomLineFrame(), QRectF(0, 39.5, 320, 0.5));
    const QImage image = bar.grab().toImage();
    // Row 39 is the bar's last pixel row, which the half-pixel line covers in the rendered image.
    QCOMPARE(image.pixelColor(10, 39), QColor(0xdd, 0xdd, 0xdd));
}

void tst_QNLiveMessageSenderFilterView::screenshot()
{
    QWidget window;
    window.resize(375, 120);
    QPalette palette = window.palette();
    // White window background so the saved image does not depend on the platform palette.
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    QNLiveMessageSenderFilterView bar({makeOption(QStringLiteral("突发君"), true, nullptr),
                                       makeOption(QStringLiteral("异动君"), true, nullptr)},
                                      &window);
    bar.setGeometry(0, 0, 375, qRound(H(32)));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // Switching the second box off first shows both checked and unchecked boxes in the saved
    // image.
    bar.checkBoxes().at(1)->statusButton()->sendTouchUpInside();
    Screenshot::save(&window, QStringLiteral("live_sender_filter_view"));
}

VELKO_TEST_MAIN(tst_QNLiveMessageSenderFilterView)
#include "tst_qnlivemessagesenderfilterview.moc"
