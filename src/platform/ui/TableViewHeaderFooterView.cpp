/*
 * Gives a section header or footer a content view that is resized to the view's full rect on every
 * resize. After that, layoutSubviews() runs so subclasses place children against the new size. The
 * content fill can be switched off, which lets the table show through.
 */
#include "platform/ui/TableViewHeaderFooterView.h"

#include <QResizeEvent>

TableViewHeaderFooterView::TableViewHeaderFooterView(const QString &reuseIdentifier, QWidget *parent)
    : QWidget(parent)
    , m_reuseIdentifier(reuseIdentifier)
{
    m_contentView = new QWidget(this);
    m_contentView->setObjectName(QStringLiteral("headerFooterContentView"));
    m_contentView->setGeometry(rect());
}

void TableViewHeaderFooterView::setContentBackgroundColor(const QColor &color)
{
    QPalette pal = m_contentView->palette();
    // An invalid colour turns auto-fill off, so contentBackgroundColor() reports the invalid
    // colour back instead of transparent.
    pal.setColor(QPalette::Window, color.isValid() ? color : QColor(Qt::transparent));
    m_contentView->setPalette(pal);
    m_contentView->setAutoFillBackground(color.isValid());
}

QColor TableViewHeaderFooterView::contentBackgroundColor() const
{
    return m_contentView->autoFillBackground() ? m_contentView->palette().color(QPalette::Window) : QColor();
}

void TableViewHeaderFooterView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_contentView->setGeometry(rect());
    layoutSubviews();
}
