/*
 * Every set stores the text in a process-local string. The system clipboard is read and written
 * only when the application is a QGuiApplication, so GUI-less processes fall back to that string.
 */
#include "platform/ui/Pasteboard.h"

#include <QClipboard>
#include <QGuiApplication>

namespace Pasteboard {

namespace {
QString &memory()
{
    static QString text;
    return text;
}

QClipboard *clipboard()
{
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}
} // namespace

void setString(const QString &text)
{
    memory() = text;
    if (QClipboard *c = clipboard())
        c->setText(text);
}

QString string()
{
    if (QClipboard *c = clipboard())
        return c->text();
    return memory();
}

bool usesSystemClipboard()
{
    return clipboard() != nullptr;
}

} // namespace Pasteboard
