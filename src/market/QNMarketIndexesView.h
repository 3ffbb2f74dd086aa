#pragma once

#include "market/model/QNOptionalStocksIndexItem.h"

#include <QColor>
#include <QWidget>
#include <functional>

class Label;
class TapGestureRecognizer;

// The strip of the three market indexes at the top of the watchlist, side by side
// in thirds: Shanghai (上证指数), Shenzhen (深证指数), growth enterprise (创业指数),
// each with its current value and its change ("%+.2f  %+.2f%%"). Until the first
// item the columns show "----" and "-- --" in grey; after it, each column is red
// above its previous close, green below it and grey at it, whatever the change
// figures say. A tap on a column reports that index's prefixed code.
class QNMarketIndexesView : public QWidget
{
    Q_OBJECT
public:
    using MarketIndexBlock = std::function<void(const QString &prefixedCode)>;

    explicit QNMarketIndexesView(QWidget *parent = nullptr);
    ~QNMarketIndexesView() override;

    QNOptionalStocksIndexItem object() const { return m_object; }
    // Fills the three columns at once. A missing quote, or missing figures in one,
    // read as 0.
    void setObject(const QNOptionalStocksIndexItem &object);

    MarketIndexBlock marketIndexBlock() const { return m_marketIndexBlock; }
    void setMarketIndexBlock(MarketIndexBlock block) { m_marketIndexBlock = std::move(block); }

    // In column order: Shanghai, Shenzhen, growth enterprise.
    static QStringList indexCodes();
    static QStringList indexNames();
    QList<QWidget *> containerViews() const;
    QList<Label *> titleLabels() const;
    QList<Label *> marketIndexLabels() const;
    QList<Label *> marketIndexChangeLabels() const;
    QList<TapGestureRecognizer *> tapGestureRecognizers() const;
    QWidget *bottomLineView() const { return m_bottomLineView; }

    // The colour of a column: below its previous close, at it, above it.
    static QColor colorForIndex(float current, float previousClose);

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    struct Column {
        QWidget *container = nullptr;
        Label *title = nullptr;
        Label *value = nullptr;
        Label *change = nullptr;
        TapGestureRecognizer *tap = nullptr;
    };

    QNOptionalStocksIndexItem m_object;
    MarketIndexBlock m_marketIndexBlock;
    QList<Column> m_columns;
    QWidget *m_bottomLineView = nullptr;
};
