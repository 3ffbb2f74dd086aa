#pragma once

#include <QByteArray>
#include <QProcessEnvironment>

// The environment is this process's own while it runs: once a second thread exists,
// nothing here writes it again, since glibc's setenv and unsetenv are not safe against
// a getenv on another thread (fontconfig's, D-Bus's, the desktop libraries'), and
// those read it without asking anyone.
//
// A setting made for this process alone (how it talks to the display) is made once,
// at the very start, and stays; what the programs the process starts get is built
// apart from it (environmentForStartedPrograms()), so they see the environment the
// user gave.
namespace ProcessEnvironment {

// Sets `name` for this process only. Call it before the first thread starts (before
// the application object): the value is kept for the life of the process.
void setForThisProcessOnly(const char *name, const QByteArray &value);

// The environment as it is now, with what setForThisProcessOnly() set taken back to
// what the process was given (removed, or its earlier value).
QProcessEnvironment environmentForStartedPrograms();

} // namespace ProcessEnvironment
