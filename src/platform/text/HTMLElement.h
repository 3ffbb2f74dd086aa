#pragma once

#include "platform/text/TextAttachment.h"
#include "platform/text/TextStyle.h"

#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

// What HTMLAttributedStringBuilder's element callback sees: one element just
// before its content is added. The callback may change the style its text
// (and its children's) will get, size its attachment, or hide it.
class HTMLElement
{
public:
    // `attributes` makes the attribute map when it is first asked for.
    HTMLElement(const QString &name, std::function<QVariantMap()> attributes, TextStyle *style,
                TextAttachment *attachment)
        : m_name(name), m_makeAttributes(std::move(attributes)), m_style(style), m_attachment(attachment)
    {
    }
    // Lives only while the callback runs, as the style and attachment it points to do.
    HTMLElement(const HTMLElement &) = delete;
    HTMLElement &operator=(const HTMLElement &) = delete;

    // Lower-case tag name.
    const QString &name() const { return m_name; }
    // All attributes except event handlers (on…), names in lower case.
    const QVariantMap &attributes() const
    {
        if (!m_attributes)
            m_attributes = m_makeAttributes ? m_makeAttributes() : QVariantMap();
        return *m_attributes;
    }
    QString attribute(const QString &name) const { return attributes().value(name).toString(); }

    TextStyle &style() { return *m_style; }
    // The object an <img> or <iframe> becomes; null for other elements.
    TextAttachment *attachment() { return m_attachment; }

    bool isHidden() const { return m_hidden; }
    void setHidden(bool hidden) { m_hidden = hidden; }

private:
    QString m_name;
    std::function<QVariantMap()> m_makeAttributes;
    mutable std::optional<QVariantMap> m_attributes;
    TextStyle *m_style;
    TextAttachment *m_attachment;
    bool m_hidden = false;
};
