#pragma once

#include <QString>
#include <QWidget>

// A section header or footer of a TableView: put its widgets into contentView(),
// which always covers the whole view; subclasses place them in layoutSubviews(),
// run on every resize. A table delegate hands one out from viewForHeaderInSection().
class TableViewHeaderFooterView : public QWidget
{
    Q_OBJECT
public:
    explicit TableViewHeaderFooterView(const QString &reuseIdentifier = QString(), QWidget *parent = nullptr);

    QString reuseIdentifier() const { return m_reuseIdentifier; }
    QWidget *contentView() const { return m_contentView; }
    // Fills the content view (invalid: transparent, the table shows through).
    void setContentBackgroundColor(const QColor &color);
    QColor contentBackgroundColor() const;

protected:
    virtual void layoutSubviews() {}
    void resizeEvent(QResizeEvent *event) override;

private:
    QString m_reuseIdentifier;
    QWidget *m_contentView = nullptr;
};
