/*
 * Stores a filter option's title, initial selection and change callback, and renders them into a
 * one-line debugging text.
 */
#include "live/model/QNLiveMessageSenderFilterOption.h"

QNLiveMessageSenderFilterOption::QNLiveMessageSenderFilterOption(const QString &title, bool selected,
                                                                 ValueChangedCallback valueChangedCallback)
    : m_title(title), m_selected(selected), m_valueChangedCallback(std::move(valueChangedCallback))
{
}

QString QNLiveMessageSenderFilterOption::description() const
{
    // The address is printed in hex; a null title prints as "(null)", while an empty one prints as
    // nothing.
    return QStringLiteral("<QNLiveMessageSenderFilterOption:0x%1 title = %2, selected = %3>")
        .arg(QString::number(quintptr(this), 16), m_title.isNull() ? QStringLiteral("(null)") : m_title,
             m_selected ? QStringLiteral("YES") : QStringLiteral("NO"));
}
