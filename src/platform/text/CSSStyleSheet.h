#pragma once

#include "platform/text/TextStyle.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

// The small part of CSS that message HTML needs: rules whose selectors are an
// element name, a class (".name"), both ("p.name") or "*", with the properties
// color, background-color, font-weight, font-style, font-size, font-family,
// text-decoration, text-align and display:none. Rules with other selectors
// (descendants, attributes, pseudo-classes) and at-rules are skipped whole
// rather than applied to the wrong elements.
class CSSStyleSheet
{
public:
    struct Declaration
    {
        QString property;   // lower case
        QString value;
        bool operator==(const Declaration &) const = default;
    };

    CSSStyleSheet() = default;
    explicit CSSStyleSheet(const QString &text) { append(text); }

    // Adds the rules of a style sheet text; later rules win over earlier ones.
    void append(const QString &text);
    bool isEmpty() const { return m_byElement.isEmpty() && m_byClass.isEmpty() && m_byElementClass.isEmpty(); }

    // Applies the matching rules to `style`: element rules, then class rules,
    // then element-and-class rules, each in sheet order. Returns false when
    // the element is hidden (display:none).
    bool applyTo(TextStyle &style, const QString &element, const QStringList &classes, double baseFontSize) const;

    // "color: red; font-weight: bold" → declarations, in order.
    static QList<Declaration> parseDeclarations(QStringView text);
    // Returns false for display:none. Sizes in em and % are relative to the
    // style's current size, rem and keywords to `baseFontSize`.
    static bool applyDeclarations(const QList<Declaration> &declarations, TextStyle &style, double baseFontSize);

    // CSS and legacy HTML colour values: names, #rgb, #rrggbb, bare hex digits,
    // rgb()/rgba(). Invalid for anything else.
    static QColor parseColor(QStringView value);
    // A CSS length or size keyword in pixels; a negative value when unknown.
    static double parseFontSize(QStringView value, double currentSize, double baseFontSize);

private:
    QHash<QString, QList<Declaration>> m_byElement;
    QHash<QString, QList<Declaration>> m_byClass;
    QHash<QString, QList<Declaration>> m_byElementClass;   // "p.name"
};
