/*
 * Renders JSON values and QVariants as diagnostic text. Each overload walks its collection
 * recursively and gathers key and text pairs or element texts, which objectText or arrayText wrap
 * and pass through finish. Scalars go through QNValidator::validString or QVariant::toString, and
 * the QVariant overload sends JSON types back into the QJsonValue overload.
 */
#include "core/foundation/DescriptionHelpers.h"

#include "core/foundation/QNValidator.h"

namespace qn {

namespace {

// With at least one entry, the last comma is the one closing the last entry, so "[\n1,\n2,\n]"
// becomes "[\n1,\n2\n]". An empty collection has no comma, so nothing is removed.
QString finish(QString text) {
    const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
    if (comma >= 0)
        text.remove(comma, 1);
    return text;
}

template <typename Pairs> QString objectText(const Pairs &pairs) {
    QString text = QStringLiteral("{\n");
    for (const auto &[key, value] : pairs)
        text += QLatin1Char('\t') + key + QStringLiteral(" = ") + value + QStringLiteral(",\n");
    text += QLatin1Char('}');
    return finish(text);
}

QString arrayText(const QStringList &elements) {
    QString text = QStringLiteral("[\n");
    for (const QString &element : elements)
        text += element + QStringLiteral(",\n");
    text += QLatin1Char(']');
    return finish(text);
}

} // namespace

QString descriptionWithLocale(const QJsonValue &value) {
    switch (value.type()) {
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        QList<std::pair<QString, QString>> pairs;
        // QJsonObject keeps its keys sorted, so entries come out in key order.
        for (auto it = object.begin(); it != object.end(); ++it)
            pairs.append({it.key(), descriptionWithLocale(it.value())});
        return objectText(pairs);
    }
    case QJsonValue::Array: {
        QStringList elements;
        for (const QJsonValue &element : value.toArray())
            elements << descriptionWithLocale(element);
        return arrayText(elements);
    }
    case QJsonValue::Null:
        return QStringLiteral("<null>");
    case QJsonValue::Undefined:
        return QStringLiteral("(null)");
    default:
        // Only String, Bool and Double reach this branch, and QNValidator::validString gives their
        // text.
        return QNValidator::validString(value);
    }
}

QString descriptionWithLocale(const QJsonObject &object) {
    return descriptionWithLocale(QJsonValue(object));
}

QString descriptionWithLocale(const QJsonArray &array) {
    return descriptionWithLocale(QJsonValue(array));
}

QString descriptionWithLocale(const QVariant &value) {
    if (!value.isValid())
        return QStringLiteral("(null)");
    switch (value.typeId()) {
    case QMetaType::Nullptr:
        return QStringLiteral("<null>");
    case QMetaType::QVariantMap: {
        const QVariantMap map = value.toMap();
        QList<std::pair<QString, QString>> pairs;
        // QVariantMap yields sorted keys, while the QVariantHash case below follows the hash's own
        // order, which need not be stable between runs.
        for (auto it = map.begin(); it != map.end(); ++it)
            pairs.append({it.key(), descriptionWithLocale(it.value())});
        return objectText(pairs);
    }
    case QMetaType::QVariantHash: {
        const QVariantHash hash = value.toHash();
        QList<std::pair<QString, QString>> pairs;
        for (auto it = hash.begin(); it != hash.end(); ++it)
            pairs.append({it.key(), descriptionWithLocale(it.value())});
        return objectText(pairs);
    }
    case QMetaType::QVariantList:
    case QMetaType::QStringList: {
        QStringList elements;
        for (const QVariant &element : value.toList())
            elements << descriptionWithLocale(element);
        return arrayText(elements);
    }
    case QMetaType::QJsonValue:
        return descriptionWithLocale(value.toJsonValue());
    case QMetaType::QJsonObject:
        return descriptionWithLocale(QJsonValue(value.toJsonObject()));
    case QMetaType::QJsonArray:
        return descriptionWithLocale(QJsonValue(value.toJsonArray()));
    case QMetaType::Bool:
        // Bool is matched before the default, so it prints 1 or 0 rather than toString's "true" or
        // "false".
        return value.toBool() ? QStringLiteral("1") : QStringLiteral("0");
    case QMetaType::Double:
    case QMetaType::Float:
        // Floats go through validString as a JSON double, so they print the same as numbers in the
        // QJsonValue overload.
        return QNValidator::validString(QJsonValue(value.toDouble()));
    default:
        // Integers, strings and any other type use toString; a type it cannot convert gives an
        // empty text.
        return value.toString();
    }
}

} // namespace qn
