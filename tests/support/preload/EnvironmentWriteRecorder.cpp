// Preloaded (LD_PRELOAD) into a program under test: every write to the environment
// (setenv, unsetenv, putenv, clearenv) is written down, with the number of the
// process's threads at that moment, one line per call, in the file that
// VELKO_ENV_WRITES_LOG names (programs the process starts inherit the recorder and
// write to the same file, each line under its process id):
//   pid=4711 recording
//   pid=4711 setenv QT_QPA_PLATFORM threads=1
// Plain C library calls only: it runs inside the program's own calls, before Qt or
// anything else of the program may be usable.
#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {

char g_logPath[4096];

int threadCount()
{
    DIR *tasks = opendir("/proc/self/task");
    if (!tasks)
        return -1;
    int count = 0;
    while (const dirent *entry = readdir(tasks)) {
        if (entry->d_name[0] != '.')
            ++count;
    }
    closedir(tasks);
    return count;
}

void writeLine(const char *line)
{
    if (!g_logPath[0])
        return;
    const int fd = open(g_logPath, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return;
    const size_t length = strlen(line);
    // One write per line: O_APPEND keeps lines of several threads whole.
    ssize_t written = write(fd, line, length);
    (void)written;
    close(fd);
}

// `name` may be "NAME=value" (putenv): only the name is written down.
void record(const char *call, const char *name)
{
    char line[512];
    const char *shown = name ? name : "";
    const size_t nameLength = strcspn(shown, "=");
    snprintf(line, sizeof line, "pid=%d %s %.*s threads=%d\n", int(getpid()), call,
             int(nameLength < 256 ? nameLength : 256), shown, threadCount());
    writeLine(line);
}

template<typename Function>
Function next(const char *symbol)
{
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, symbol));
}

__attribute__((constructor)) void startRecording()
{
    const char *path = getenv("VELKO_ENV_WRITES_LOG");
    if (!path || strlen(path) >= sizeof g_logPath)
        return;
    strcpy(g_logPath, path);
    char line[64];
    snprintf(line, sizeof line, "pid=%d recording\n", int(getpid()));
    writeLine(line);
}

} // namespace

extern "C" {

int setenv(const char *name, const char *value, int overwrite)
{
    record("setenv", name);
    static const auto real = next<int (*)(const char *, const char *, int)>("setenv");
    return real(name, value, overwrite);
}

int unsetenv(const char *name)
{
    record("unsetenv", name);
    static const auto real = next<int (*)(const char *)>("unsetenv");
    return real(name);
}

int putenv(char *string)
{
    record("putenv", string);
    static const auto real = next<int (*)(char *)>("putenv");
    return real(string);
}

int clearenv()
{
    record("clearenv", "");
    static const auto real = next<int (*)()>("clearenv");
    return real();
}

} // extern "C"
