// Replays files through a fuzz target, as a test built with the default compiler:
// every file of the folders named on the command line, in name order. A crash, a
// sanitizer report (in a sanitized build) or a failed assertion fails the test.
#include "FuzzTarget.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

int main(int argc, char **argv)
{
    LLVMFuzzerInitialize(&argc, &argv);
    QTextStream out(stdout);
    int replayed = 0;
    for (int i = 1; i < argc; ++i) {
        const QDir dir(QString::fromLocal8Bit(argv[i]));
        if (!dir.exists()) {
            out << "replay: no folder " << dir.path() << Qt::endl;
            return 1;
        }
        for (const QString &name : dir.entryList(QDir::Files, QDir::Name)) {
            QFile file(dir.filePath(name));
            if (!file.open(QIODevice::ReadOnly)) {
                out << "replay: cannot read " << file.fileName() << Qt::endl;
                return 1;
            }
            const QByteArray input = file.readAll();
            out << "replay: " << dir.dirName() << '/' << name << Qt::endl;
            LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(input.constData()), size_t(input.size()));
            ++replayed;
        }
    }
    out << "replay: " << replayed << " inputs, none failed" << Qt::endl;
    return replayed > 0 ? 0 : 1;
}
