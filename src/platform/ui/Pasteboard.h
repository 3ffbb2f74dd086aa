#pragma once

#include <QString>

// The general pasteboard: the system clipboard when the process has a GUI,
// otherwise (command-line tools, GUI-less tests) a value kept in memory.
namespace Pasteboard {

void setString(const QString &text);
QString string();
// True when the system clipboard is in use.
bool usesSystemClipboard();

} // namespace Pasteboard
