#pragma once

// Cutting a fuzzer's bytes into the parts a target needs.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

// The input as parts separated by NUL bytes (a part may be empty).
inline QList<QByteArray> partsOf(const uint8_t *data, size_t size)
{
    return QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size))
        .split('\0');
}

// A finding: says what failed, and stops the run the way libFuzzer records it.
[[noreturn]] inline void finding(const char *what)
{
    std::fprintf(stderr, "finding: %s\n", what);
    std::abort();
}

#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition))                                                                          \
            finding(#condition);                                                                   \
    } while (false)
