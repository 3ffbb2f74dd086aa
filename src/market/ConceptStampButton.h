#pragma once

#include "market/model/QNConceptItem.h"

#include <optional>

class Button;
class QWidget;

// A concept stamp: a plain button titled with the concept's name (white, centred,
// in the stamp font) that carries its concept, so a tap knows which one it was.
namespace qn {

// Without a concept the button has no title (the stamp wall measures with one).
Button *buttonWithConceptItem(const std::optional<QNConceptItem> &conceptItem, QWidget *parent = nullptr);
// The width the stamp needs: the button fitted to its title, plus 50 points.
double estimatedMinWidth(Button *button);
// Keeps the concept on the button and makes its name the title (normal and highlighted).
void setConceptItem(Button *button, const QNConceptItem &conceptItem);
// The concept kept on the button, if any.
std::optional<QNConceptItem> conceptItem(const Button *button);

} // namespace qn
