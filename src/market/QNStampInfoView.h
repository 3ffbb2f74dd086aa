#pragma once

#include "platform/text/AttributedString.h"

#include <QString>
#include <QWidget>

class Label;

// A small white box of the stock summary's grid: a caption ("今开") over a styled
// figure. Both labels are made on first access; the figure's label shows the
// content's own attributes over its base look (Avenir Next medium, "353535").
class QNStampInfoView : public QWidget
{
    Q_OBJECT
public:
    explicit QNStampInfoView(QWidget *parent = nullptr);
    ~QNStampInfoView() override;

    Label *titleLabel();
    Label *contentLabel();

    QString title() const { return m_title; }
    void setTitle(const QString &title);
    AttributedString content() const { return m_content; }
    void setContent(const AttributedString &content);

    void layoutSubviews();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    Label *m_titleLabel = nullptr;
    Label *m_contentLabel = nullptr;
    QString m_title;
    AttributedString m_content;
};
