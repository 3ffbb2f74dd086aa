/*
 * Runs the add-stock search screen: a grey strip with a line edit and a placeholder button laid
 * over it, a hairline, and below that either a white cover or a results table made on first use.
 * Tapping the placeholder hides it and focuses the field. The event filter turns the field's focus
 * in and out into begin and end editing, which connect and disconnect textChanged, so only typing
 * searches. Searches run against m_searchIndex, rebuilt whenever the list model signals, and
 * showResults shows either the table or the cover. Rows get the watchlist and the codes being
 * added, and taps leave through the two stored blocks.
 */
#include "market/QNOptionalAddView.h"

#include "core/foundation/ColorHelpers.h"
#include "market/QNOptionalAddStockTableViewCell.h"
#include "market/model/QNOptionalAddStocksListModel.h"
#include "market/model/StockCodeHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/text/Fonts.h"
#include "platform/text/Images.h"
#include "platform/ui/Button.h"
#include "platform/ui/TableView.h"
#include "platform/ui/ViewBackground.h"

#include <QAction>
#include <QEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace {

QColor hex(const char *text) { return qn::colorWithHexString(QString::fromLatin1(text)); }

} // namespace

QNOptionalAddView::QNOptionalAddView(QWidget *parent)
    : QWidget(parent)
{
    setViewBackgroundColor(this, Qt::white);
    // The strip comes first because the field and the placeholder are its children. Among
    // siblings, Qt draws later-created widgets on top.
    searchBackView();
    searchBar();
    placeholderButton();
    lineView();
    coverView();
    layoutSubviews();
}

QNOptionalAddView::~QNOptionalAddView()
{
    disconnect(m_listConnection);
}

QNOptionalAddStocksListModel *QNOptionalAddView::optionalAddStocksListModel() const
{
    return m_optionalAddStocksListModel;
}

void QNOptionalAddView::setOptionalAddStocksListModel(QNOptionalAddStocksListModel *model)
{
    // Drops the link to any earlier model, so only the current model's changes rebuild the index.
    disconnect(m_listConnection);
    m_optionalAddStocksListModel = model;
    if (model) {
        m_listConnection = connect(model, &QNOptionalAddStocksListModel::optionalAddListItemChanged, this,
                                   &QNOptionalAddView::rebuildSearchIndex);
    }
    // Rebuilds at once, which leaves the index empty when the model is null.
    rebuildSearchIndex();
}

void QNOptionalAddView::rebuildSearchIndex()
{
    m_searchIndex.setEntries(m_optionalAddStocksListModel ? m_optionalAddStocksListModel->optionalAddListItem()
                                                          : QNOptionalAddStocksItemList());
    // Text typed while the list was on its way found nothing; it is what the user looks for.
    if (!m_searchBar || m_searchBar->text().isEmpty())
        return;
    const QNOptionalAddStocksItemList results = m_searchIndex.search(m_searchBar->text());
    const auto codes = [](const QNOptionalAddStocksItemList &items) {
        QStringList list;
        for (const QNOptionalAddStocksItem &item : items)
            list << item.code();
        return list;
    };
    // The same results stay where the user scrolled them.
    if (codes(results) == codes(m_dataMArray))
        return;
    m_dataMArray = results;
    showResults();
}

// MARK: - Parts

QWidget *QNOptionalAddView::searchBackView()
{
    // Like every part getter below, this creates the part on its first call and returns the same
    // one afterwards; layoutSubviews calls them too.
    if (!m_searchBackView)
        m_searchBackView = makeFilledView(this, hex("e6e6e6"));
    return m_searchBackView;
}

QLineEdit *QNOptionalAddView::searchBar()
{
    if (!m_searchBar) {
        auto *field = new QLineEdit(searchBackView());
        field->setObjectName(QStringLiteral("searchBar"));
        field->setFont(Fonts::systemFontOfSize(13));
        // The clear button comes with editing (and goes with it).
        field->setClearButtonEnabled(false);
        field->setFrame(false);
        // Editing starts from the placeholder only: the field takes no focus of its
        // own when the screen comes up (the hint would cover a field being typed into).
        field->setFocusPolicy(Qt::ClickFocus);
        // The magnifier in front of the text; it only shows, in the image's own colours
        // (a disabled action would draw it faded).
        const QPixmap magnifier = Images::named(QStringLiteral("personal_center_search"));
        QIcon magnifierIcon;
        magnifierIcon.addPixmap(magnifier, QIcon::Normal);
        magnifierIcon.addPixmap(magnifier, QIcon::Disabled);
        QAction *icon = field->addAction(magnifierIcon, QLineEdit::LeadingPosition);
        icon->setEnabled(false);
        // Lets eventFilter see the field's focus changes, which start and end editing.
        field->installEventFilter(this);
        field->show();
        m_searchBar = field;
    }
    return m_searchBar;
}

Button *QNOptionalAddView::placeholderButton()
{
    if (!m_placeholderButton) {
        auto *button = new Button(searchBackView());
        button->setObjectName(QStringLiteral("placeholderButton"));
        button->setBackgroundColor(Qt::white);
        const QPixmap magnifier = Images::named(QStringLiteral("personal_center_search"));
        const QString title = QStringLiteral("  输入股票代码／股票名称／首字母");
        for (Button::State state : {Button::Normal, Button::Highlighted}) {
            button->setImage(magnifier, state);
            button->setTitle(title, state);
            button->setTitleColor(hex("7a7a7a"), state);
        }
        button->setTitleFont(Fonts::systemFontOfSize(13));
        connect(button, &Button::touchUpInside, this, &QNOptionalAddView::placeholderButtonTouched);
        button->show();
        // Raised above its sibling, the field, so the hint covers it until it is tapped.
        button->raise();
        m_placeholderButton = button;
    }
    return m_placeholderButton;
}

QWidget *QNOptionalAddView::lineView()
{
    if (!m_lineView)
        m_lineView = makeFilledView(this, hex("dddddd"));
    return m_lineView;
}

QWidget *QNOptionalAddView::coverView()
{
    if (!m_coverView)
        m_coverView = makeFilledView(this, Qt::white);
    return m_coverView;
}

TableView *QNOptionalAddView::contentTableView()
{
    if (!m_contentTableView) {
        // Created only when showResults first runs, and kept hidden until a search has results.
        auto *table = new TableView(this);
        table->setObjectName(QStringLiteral("contentTableView"));
        table->setRowHeight(kRowHeight);
        table->setDataSource(this);
        table->setDelegate(this);
        // Starting to scroll the results puts the keyboard away.
        connect(table, &ScrollView::willBeginDragging, this, [this] {
            if (m_searchBar)
                m_searchBar->clearFocus();
        });
        table->hide();
        m_contentTableView = table;
    }
    return m_contentTableView;
}

// MARK: - Layout

void QNOptionalAddView::resizeEvent(QResizeEvent *)
{
    layoutSubviews();
}

void QNOptionalAddView::layoutSubviews()
{
    const double width = this->width();
    const QRectF strip(0, 0, width, H(45));
    searchBackView()->setGeometry(pixelAlignedRect(strip));
    const QRect field = pixelAlignedRect(QRectF(W(15), H(10), strip.width() - 2 * W(15), strip.height() - 2 * H(10)));
    // The corner radius follows the field's height. For example, a field 25 pixels high gets
    // qRound(3.75), which is 4.
    const int radius = qRound(field.height() * 0.15);
    searchBar()->setGeometry(field);
    // Set again on every layout because the radius depends on the current height.
    searchBar()->setStyleSheet(QStringLiteral("QLineEdit { border: none; border-radius: %1px; background: white; "
                                              "color: #7a7a7a; }")
                                   .arg(radius));
    placeholderButton()->setGeometry(field);
    placeholderButton()->setCornerRadius(radius);
    // A hairline thinner than a pixel would vanish.
    const int lineTop = searchBackView()->geometry().bottom() + 1;
    lineView()->setGeometry(0, lineTop, qRound(width), 1);
    // qMax keeps the height at zero or more when the view is shorter than the strip.
    coverView()->setGeometry(0, lineTop + 1, qRound(width), qMax(0, height() - lineTop - 1));
    // The screen's view ends above the tab bar, so the results reach the bottom.
    if (m_contentTableView)
        m_contentTableView->setGeometry(0, lineTop, qRound(width), qMax(0, height() - lineTop));
}

// MARK: - Editing and searching

void QNOptionalAddView::placeholderButtonTouched()
{
    placeholderButton()->hide();
    // The focus arrives at eventFilter as FocusIn, which starts editing.
    searchBar()->setFocus(Qt::OtherFocusReason);
}

bool QNOptionalAddView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_searchBar) {
        if (event->type() == QEvent::FocusIn)
            textFieldDidBeginEditing();
        else if (event->type() == QEvent::FocusOut)
            textFieldDidEndEditing();
    }
    // The filter only observes; the event still goes on to the field.
    return QWidget::eventFilter(watched, event);
}

void QNOptionalAddView::textFieldDidBeginEditing()
{
    // A second FocusIn would otherwise add a second textChanged connection and search twice per
    // keystroke.
    if (m_editing)
        return;
    m_editing = true;
    searchBar()->setClearButtonEnabled(true);
    // Only typing searches: the text as it stands when editing starts is not searched again.
    m_textConnection = connect(searchBar(), &QLineEdit::textChanged, this, &QNOptionalAddView::textFieldDidChange);
}

void QNOptionalAddView::textFieldDidEndEditing()
{
    m_editing = false;
    searchBar()->setClearButtonEnabled(false);
    // After this, text set while the field is not being edited starts no search.
    disconnect(m_textConnection);
}

void QNOptionalAddView::textFieldDidChange()
{
    // Every keystroke searches the whole index again and replaces the results.
    m_dataMArray = m_searchIndex.search(searchBar()->text());
    showResults();
}

void QNOptionalAddView::showResults()
{
    TableView *table = contentTableView();
    if (!m_dataMArray.isEmpty()) {
        coverView()->hide();
        // The first time the table appears it is laid out before showing, because earlier layouts
        // ran before it existed.
        if (table->isHidden()) {
            layoutSubviews();
            table->show();
            table->raise();
        }
        // Each new set of results starts scrolled to the top.
        table->setContentOffset(QPointF(0, 0));
        table->reloadData();
    } else {
        // With no results the cover hides the table; the rows loaded before stay in it.
        coverView()->show();
        table->hide();
    }
}

void QNOptionalAddView::mousePressEvent(QMouseEvent *event)
{
    // A touch on the strip's margins, the line or the cover: the keyboard goes and the
    // hint covers the text again; the results stay.
    placeholderButton()->show();
    placeholderButton()->raise();
    searchBar()->clearFocus();
    event->accept();
}

// MARK: - Rows

int QNOptionalAddView::numberOfRows(TableView *, int section)
{
    // There is a single section of results.
    return section == 0 ? int(m_dataMArray.size()) : 0;
}

TableViewCell *QNOptionalAddView::cellForRow(TableView *tableView, const IndexPath &indexPath)
{
    const QString identifier = QString::fromLatin1(QNOptionalAddStockTableViewCell::kReuseIdentifier);
    auto *cell = qobject_cast<QNOptionalAddStockTableViewCell *>(tableView->dequeueReusableCell(identifier));
    if (!cell)
        cell = new QNOptionalAddStockTableViewCell(identifier);
    cell->setSelectionStyle(TableViewCell::SelectionStyle::None);
    // The watchlist and the under-way flag are set before setObject, which reads the watchlist to
    // decide the added state.
    cell->setOptionalStocks(m_optionalStocks);
    const QNOptionalAddStocksItem item = m_dataMArray.value(indexPath.row);
    // Looked up in prefixed form, the same form setStocksBeingAdded is given.
    cell->setAdditionUnderWay(m_stocksBeingAdded.contains(qn::stockCodeByPrefixedWithExchangeName(item.code())));
    cell->setObject(item);
    QPointer<QNOptionalAddView> self(this);
    // A reused cell gets its block replaced, so a tap reports this row's code through a guarded
    // pointer.
    cell->setAddCellIndexPathBlock([self](const QNOptionalAddStocksItem &item) {
        if (self && self->m_didSelectCellAddStockBlock)
            self->m_didSelectCellAddStockBlock(item.code());
    });
    return cell;
}

void QNOptionalAddView::setStocksBeingAdded(const QSet<QString> &prefixedCodes)
{
    m_stocksBeingAdded = prefixedCodes;
    if (!m_contentTableView)
        return;
    // Only rows on screen are updated here; other rows pick up the state from m_stocksBeingAdded
    // in cellForRow.
    for (TableViewCell *cell : m_contentTableView->visibleCells()) {
        if (auto *row = qobject_cast<QNOptionalAddStockTableViewCell *>(cell)) {
            row->setAdditionUnderWay(
                prefixedCodes.contains(qn::stockCodeByPrefixedWithExchangeName(row->object().code())));
        }
    }
}

qreal QNOptionalAddView::heightForRow(TableView *, const IndexPath &)
{
    return kRowHeight;
}

void QNOptionalAddView::willDisplayCell(TableView *, TableViewCell *cell, const IndexPath &)
{
    cell->setSeparatorInset(0);
}

void QNOptionalAddView::didSelectRow(TableView *tableView, const IndexPath &indexPath)
{
    tableView->deselectRow(indexPath);
    // Rows outside the current results are ignored after the deselect.
    if (indexPath.row < 0 || indexPath.row >= m_dataMArray.size())
        return;
    // A row tap hands over the whole item, while the add button hands over only its code.
    if (m_didSelectCellBlock)
        m_didSelectCellBlock(m_dataMArray.at(indexPath.row));
}
