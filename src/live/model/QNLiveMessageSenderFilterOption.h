#pragma once

#include <QString>
#include <functional>

// One check box of the sender filter bar: its title, the state it starts in and
// what to call when the reader switches it. The box keeps the live state; the
// option's `selected` stays what it was made with.
class QNLiveMessageSenderFilterOption
{
public:
    using ValueChangedCallback = std::function<void(QNLiveMessageSenderFilterOption &option, bool selected)>;

    QNLiveMessageSenderFilterOption() = default;
    QNLiveMessageSenderFilterOption(const QString &title, bool selected, ValueChangedCallback valueChangedCallback);

    QString title() const { return m_title; }
    void setTitle(const QString &title) { m_title = title; }
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    ValueChangedCallback valueChangedCallback() const { return m_valueChangedCallback; }
    void setValueChangedCallback(ValueChangedCallback callback) { m_valueChangedCallback = std::move(callback); }

    // "<QNLiveMessageSenderFilterOption:0x… title = …, selected = YES|NO>"
    QString description() const;

private:
    QString m_title;
    bool m_selected = false;
    ValueChangedCallback m_valueChangedCallback;
};
