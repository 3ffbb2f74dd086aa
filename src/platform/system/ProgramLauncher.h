#pragma once

#include <QString>
#include <QStringList>

// Starts other programs (the desktop's opener of addresses, and through it the
// browser), detached: they outlive this process and are never waited for. They get
// the environment the user gave this process, not the settings it made for its own
// display connection (ProcessEnvironment).
namespace ProgramLauncher {

// False when the program cannot be found or started.
bool startDetached(const QString &program, const QStringList &arguments);

} // namespace ProgramLauncher
