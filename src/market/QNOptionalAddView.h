#pragma once

#include "market/model/QNOptionalAddStocksItem.h"
#include "market/model/QNStockItem.h"
#include "market/model/QNStockSearchIndex.h"
#include "platform/ui/TableViewDataSource.h"
#include "platform/ui/TableViewDelegate.h"

#include <QPointer>
#include <QSet>
#include <QWidget>
#include <functional>

class Button;
class QLineEdit;
class QNOptionalAddStocksListModel;
class TableView;

// The search over the full stock list: a grey strip with the search field (under
// a placeholder button until the user taps it), a hairline, and below them a table
// of at most 30 matching stocks or, with no match, a white cover. A stock matches
// when its name, its prefixed code or its initials contain the text, regardless of
// case and accents; the empty text matches nothing. Each change of the text while
// the field is being edited searches again.
//
// The list comes from the stock-list model and is prepared for searching when it
// arrives; text typed before it arrives finds nothing until then: the arrival
// searches the field's text again (the results change only where the list made them
// differ). Rows report a tap (the entry) and their add button (the entry's
// prefixed code) through callbacks; the view sends nothing and says nothing itself.
class QNOptionalAddView : public QWidget, public TableViewDataSource, public TableViewDelegate
{
    Q_OBJECT
public:
    using SelectBlock = std::function<void(const QNOptionalAddStocksItem &item)>;
    using AddStockBlock = std::function<void(const QString &prefixedCode)>;

    static constexpr qreal kRowHeight = 43.0;

    explicit QNOptionalAddView(QWidget *parent = nullptr);
    ~QNOptionalAddView() override;

    QNOptionalAddStocksListModel *optionalAddStocksListModel() const;
    // Not owned. Its list is taken now and again whenever it changes.
    void setOptionalAddStocksListModel(QNOptionalAddStocksListModel *model);
    QNStockItemList optionalStocks() const { return m_optionalStocks; }
    // The watchlist rows are marked against ("已添加"); rows already shown change
    // with the next reload of the table.
    void setOptionalStocks(const QNStockItemList &stocks) { m_optionalStocks = stocks; }
    // The stocks (prefixed codes) whose addition is on its way: their rows show ⊕
    // faded, the rows shown at once.
    QSet<QString> stocksBeingAdded() const { return m_stocksBeingAdded; }
    void setStocksBeingAdded(const QSet<QString> &prefixedCodes);
    void setDidSelectCellBlock(SelectBlock block) { m_didSelectCellBlock = std::move(block); }
    void setDidSelectCellAddStockBlock(AddStockBlock block) { m_didSelectCellAddStockBlock = std::move(block); }

    // The parts, made on first access.
    TableView *contentTableView();
    QWidget *searchBackView();
    QWidget *coverView();
    QWidget *lineView();
    QLineEdit *searchBar();
    Button *placeholderButton();

    // The current results: list order, distinct codes, at most 30.
    const QNOptionalAddStocksItemList &dataMArray() const { return m_dataMArray; }
    bool isSearchFieldEditing() const { return m_editing; }

    // TableViewDataSource
    int numberOfRows(TableView *tableView, int section) override;
    TableViewCell *cellForRow(TableView *tableView, const IndexPath &indexPath) override;
    // TableViewDelegate
    qreal heightForRow(TableView *tableView, const IndexPath &indexPath) override;
    void willDisplayCell(TableView *tableView, TableViewCell *cell, const IndexPath &indexPath) override;
    void didSelectRow(TableView *tableView, const IndexPath &indexPath) override;

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeholderButtonTouched();
    void textFieldDidBeginEditing();
    void textFieldDidEndEditing();
    void textFieldDidChange();
    void showResults();
    void rebuildSearchIndex();
    void layoutSubviews();

    QPointer<QNOptionalAddStocksListModel> m_optionalAddStocksListModel;
    QMetaObject::Connection m_listConnection;
    QNStockSearchIndex m_searchIndex;
    QNStockItemList m_optionalStocks;
    QSet<QString> m_stocksBeingAdded;
    QNOptionalAddStocksItemList m_dataMArray;
    SelectBlock m_didSelectCellBlock;
    AddStockBlock m_didSelectCellAddStockBlock;
    QPointer<TableView> m_contentTableView;
    QPointer<QWidget> m_searchBackView;
    QPointer<QWidget> m_coverView;
    QPointer<QWidget> m_lineView;
    QPointer<QLineEdit> m_searchBar;
    QPointer<Button> m_placeholderButton;
    QMetaObject::Connection m_textConnection;
    bool m_editing = false;
};
