/*
 * Builds the "直播推送" screen: a fixed, non-scrolling table of three rows, a note and two switches,
 * each switch standing for one sender kind. viewDidLoad first shows the filter the push model
 * already holds, then asks the model to refresh it; if the screen still exists when the answer
 * comes, it shows the new filter and reloads the table. cellForRow builds every cell anew from the
 * two flags, so a reload is what brings the switches in line with them. A switch change is
 * reported to the statistics model, stored in its flag and handed to the push model.
 */
#include "personal/QNPersonalPushViewController.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "core/services/QNAuthorFilteredModel.h"
#include "core/services/QNPushModel.h"
#include "core/services/QNStatisticsModel.h"
#include "platform/foundation/Device.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Label.h"
#include "platform/ui/Switch.h"
#include "platform/ui/TableView.h"
#include "platform/ui/TableViewCell.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace {
constexpr double kRowHeight = 45.0;
constexpr int kMargin = 15;

// Turns a Latin-1 hex text such as "247ce2" into a colour through the shared helper.
QColor hex(const char *text)
{
    return qn::colorWithHexString(QString::fromLatin1(text));
}
} // namespace

QNPersonalPushViewController::QNPersonalPushViewController(QObject *parent)
    : QNBaseViewController(parent)
{
}

QNPersonalPushViewController::~QNPersonalPushViewController() = default;

void QNPersonalPushViewController::viewDidLoad()
{
    QNBaseViewController::viewDidLoad();
    setTitle(QStringLiteral("直播推送"));
    // Until the server's tags arrive (or when they never do) the switches show the
    // filter the push model holds, which is also the one a change moves from.
    showAuthorFilter(QNPushModel::sharedModel().authorFilter());
    // Makes the table now, so it exists before the refresh's answer tries to reload it.
    tableView();
    // The guarded pointer turns null if the screen is destroyed before the answer, and the handler
    // then does nothing.
    QPointer<QNPersonalPushViewController> self(this);
    QNPushModel::sharedModel().refreshAuthorFilterWithCompletionHandler([self](QNPushModel &model) {
        if (!self)
            return;
        self->showAuthorFilter(model.authorFilter());
        if (self->m_tableView)
            self->m_tableView->reloadData();
    });
}

void QNPersonalPushViewController::showAuthorFilter(unsigned authorFilter)
{
    // UnusualMoves drives the changes switch and BreakingNews the emergency switch: Both sets the
    // two flags, None clears them, and any other value leaves them as they were.
    switch (authorFilter) {
    case QNAuthorFilterNone:
        m_enableChangesBoy = false;
        m_enableEmergencyBoy = false;
        break;
    case QNAuthorFilterBoth:
        m_enableChangesBoy = true;
        m_enableEmergencyBoy = true;
        break;
    case QNAuthorFilterBreakingNews:
        m_enableChangesBoy = false;
        m_enableEmergencyBoy = true;
        break;
    case QNAuthorFilterUnusualMoves:
        m_enableChangesBoy = true;
        m_enableEmergencyBoy = false;
        break;
    default:
        break;
    }
}

TableView *QNPersonalPushViewController::tableView()
{
    // Made on the first call; since the pointer is guarded, a destroyed table is made again on the
    // next call. A zero-margin layout makes it fill the view.
    if (!m_tableView) {
        auto *table = new TableView(view());
        table->setObjectName(QStringLiteral("pushTable"));
        table->setScrollEnabled(false);
        table->setAlwaysBounceVertical(false);
        table->setDataSource(this);
        table->setDelegate(this);
        auto *layout = new QVBoxLayout(view());
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(table);
        table->show();
        m_tableView = table;
    }
    return m_tableView;
}

int QNPersonalPushViewController::numberOfRows(TableView *, int)
{
    // The same three rows for any section: the note, then the two switches.
    return 3;
}

// The switch's valueChanged goes to the given member, so a tap calls it with the new position.
Switch *QNPersonalPushViewController::makeSwitch(bool on, void (QNPersonalPushViewController::*action)(bool))
{
    auto *toggle = new Switch;
    toggle->setOnTintColor(hex("247ce2"));
    toggle->setOn(on);
    connect(toggle, &Switch::valueChanged, this, action);
    return toggle;
}

TableViewCell *QNPersonalPushViewController::cellForRow(TableView *, const IndexPath &indexPath)
{
    // A new cell on every call, with no reuse. Row 0 returns with its label only; row 1 gets the
    // changes switch, and any other row the emergency switch.
    auto *cell = new TableViewCell(QStringLiteral("cell"));
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    cell->setSeparatorColor(hex("dddddd"));
    // The rows of this short fixed list are divided from edge to edge.
    cell->setSeparatorInset(0);
    auto *row = new QHBoxLayout(cell->contentView());
    row->setContentsMargins(kMargin, 0, kMargin, 0);
    auto *label = new Label;
    label->setObjectName(QStringLiteral("rowLabel"));
    row->addWidget(label, 0, Qt::AlignVCenter);
    row->addStretch();
    if (indexPath.row == 0) {
        label->setText(QStringLiteral("新消息通知（设置结果5分钟后生效）"));
        label->setFont(qn::pingFangSCOrSystemFontOfSize(W(15)));
        label->setTextColor(hex("7a7a7a"));
        return cell;
    }
    label->setFont(qn::pingFangSCOrSystemFontOfSize(W(16)));
    label->setTextColor(hex("353535"));
    Switch *toggle = nullptr;
    if (indexPath.row == 1) {
        label->setText(QStringLiteral("接收异动君消息"));
        toggle = makeSwitch(m_enableChangesBoy, &QNPersonalPushViewController::switchChangesBoyTouched);
        toggle->setObjectName(QStringLiteral("changesBoySwitch"));
    } else {
        label->setText(QStringLiteral("接收突发君消息"));
        toggle = makeSwitch(m_enableEmergencyBoy, &QNPersonalPushViewController::switchEmergencyBoyTouched);
        toggle->setObjectName(QStringLiteral("emergencyBoySwitch"));
    }
    // Fixed at its size hint, so the stretch before it cannot widen it.
    toggle->setFixedSize(toggle->sizeHint());
    row->addWidget(toggle, 0, Qt::AlignVCenter);
    return cell;
}

qreal QNPersonalPushViewController::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

// Fills the rest of the screen; for example, a 667-high screen gives 667 − 135 − 64 = 468.
qreal QNPersonalPushViewController::heightForFooterInSection(TableView *, int)
{
    // Blank space under the three rows, so no empty rows are drawn.
    return Device::screenHeight() - 135 - 64;
}

// Reports first, then stores the flag, so a later reload draws the switch where the user left it,
// and then passes the kind and its new position to the push model.
void QNPersonalPushViewController::switchChangesBoyTouched(bool on)
{
    QNStatisticsModel &statistics = QNStatisticsModel::sharedStatisticsModel();
    if (on)
        statistics.reportChangeBoyPushOnAction();
    else
        statistics.reportChangeBoyPushOffAction();
    m_enableChangesBoy = on;
    QNPushModel::sharedModel().updateAuthorFilter(QNAuthorFilterKindUnusualMoves, on);
}

// Same steps as the changes switch, for the breaking-news kind.
void QNPersonalPushViewController::switchEmergencyBoyTouched(bool on)
{
    QNStatisticsModel &statistics = QNStatisticsModel::sharedStatisticsModel();
    if (on)
        statistics.reportEmergencyPushOnAction();
    else
        statistics.reportEmergencyPushOffAction();
    m_enableEmergencyBoy = on;
    QNPushModel::sharedModel().updateAuthorFilter(QNAuthorFilterKindBreakingNews, on);
}
