/*
 * Starts the program detached, with the environment meant for started programs rather than this
 * process's own.
 */
#include "platform/system/ProgramLauncher.h"

#include "platform/foundation/ProcessEnvironment.h"

#include <QProcess>

bool ProgramLauncher::startDetached(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.setProgram(program);
    process.setArguments(arguments);
    process.setProcessEnvironment(ProcessEnvironment::environmentForStartedPrograms());
    return process.startDetached();
}
