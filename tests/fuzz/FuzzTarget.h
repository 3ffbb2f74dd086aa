#pragma once

// What every harness under tests/fuzz is: libFuzzer's entry points. The same source
// links with libFuzzer (scripts/fuzz) and with ReplayMain.cpp, which feeds it the seed
// corpus and the inputs that once failed as an ordinary test.
#include <QByteArray>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv);

inline QByteArray fuzzInput(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), qsizetype(size));
}
