/*
 * Makes concept stamp buttons and keeps each one's concept on the button as a dynamic Qt property,
 * so conceptItem reads back what setConceptItem wrote.
 */
#include "market/ConceptStampButton.h"

#include "core/foundation/ColorHelpers.h"
#include "core/foundation/FontHelpers.h"
#include "platform/foundation/Metrics.h"
#include "platform/ui/Button.h"

namespace {
// setConceptItem and conceptItem must use the same property name, or the read finds nothing.
constexpr char kConceptProperty[] = "qn_conceptItem";
constexpr double kStampTitleSize = 22.0;
constexpr double kStampPadding = 50.0; // points, whatever the screen
} // namespace

namespace qn {

Button *buttonWithConceptItem(const std::optional<QNConceptItem> &item, QWidget *parent)
{
    auto *button = new Button(parent);
    button->setTitleFont(pingFangSCOrSystemFontOfSize(W(kStampTitleSize)));
    button->setTitleColor(colorWithHexString(QStringLiteral("ffffff")));
    button->setContentAlignment(Qt::AlignCenter);
    button->setAdjustsImageWhenHighlighted(false);
    if (item)
        setConceptItem(button, *item);
    return button;
}

double estimatedMinWidth(Button *button)
{
    // Without a button only the padding is returned: 50.
    if (!button)
        return kStampPadding;
    // Resizes the button itself as a side effect; a fitted width of 80 gives 80 + 50 = 130.
    button->sizeToFit();
    return button->width() + kStampPadding;
}

void setConceptItem(Button *button, const QNConceptItem &item)
{
    if (!button)
        return;
    button->setProperty(kConceptProperty, QVariant::fromValue(item));
    button->setTitle(item.name(), Button::Normal);
    button->setTitle(item.name(), Button::Highlighted);
}

std::optional<QNConceptItem> conceptItem(const Button *button)
{
    if (!button)
        return std::nullopt;
    const QVariant value = button->property(kConceptProperty);
    // A button that never got a concept, or holds some other value under the name, gives no
    // concept.
    if (!value.canConvert<QNConceptItem>())
        return std::nullopt;
    return value.value<QNConceptItem>();
}

} // namespace qn
