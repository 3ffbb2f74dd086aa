/*
 * Records each variable's value from before its first override, and rebuilds the environment for
 * started programs from those records.
 */
#include "platform/foundation/ProcessEnvironment.h"

#include <QHash>
#include <QString>

namespace {

struct GivenValue
{
    bool wasSet = false;
    QString value;
};

// Written only before the first thread, read afterwards: needs no lock.
QHash<QString, GivenValue> &givenValues()
{
    static QHash<QString, GivenValue> values;
    return values;
}

} // namespace

void ProcessEnvironment::setForThisProcessOnly(const char *name, const QByteArray &value)
{
    const QString key = QString::fromLocal8Bit(name);
    // Only the first override of a name records the earlier value, so a second override never
    // passes the first one off as what the user gave.
    if (!givenValues().contains(key))
        givenValues().insert(key, GivenValue{qEnvironmentVariableIsSet(name), qEnvironmentVariable(name)});
    qputenv(name, value);
}

QProcessEnvironment ProcessEnvironment::environmentForStartedPrograms()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (auto it = givenValues().cbegin(); it != givenValues().cend(); ++it) {
        // A variable that was unset before the override is removed, not set to an empty value.
        if (it->wasSet)
            environment.insert(it.key(), it->value);
        else
            environment.remove(it.key());
    }
    return environment;
}
