// A title as the list and the caption show it: decodeForDisplay. Input: one byte (its
// lowest bit: GBK or UTF-8), then the title's bytes.

#include "FuzzInput.h"
#include "Text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1)
        return 0;
    const Charset charset = data[0] & 1 ? Charset::Utf8mb4 : Charset::Gbk;
    const QByteArrayView bytes(data + 1, static_cast<qsizetype>(size - 1));
    const QString shown = decodeForDisplay(bytes, charset);
    const QString whole = decodeText(bytes, charset);
    if (bytes.size() <= MaxDisplayBytes) {
        FUZZ_CHECK(shown == whole);
        return 0;
    }
    // Cut: what is shown is the start of the whole title, marked as cut.
    FUZZ_CHECK(shown.endsWith(QStringLiteral("…")));
    const QString start = shown.chopped(1);
    FUZZ_CHECK(whole.startsWith(start));
    const qsizetype cut = characterBoundary(bytes, MaxDisplayBytes, charset);
    // Never beyond the limit, and never more than one character short of it (two bytes
    // in GBK, four in UTF-8).
    FUZZ_CHECK(cut <= MaxDisplayBytes);
    FUZZ_CHECK(cut >= MaxDisplayBytes - (charset == Charset::Utf8mb4 ? 3 : 1));
    FUZZ_CHECK(start == decodeText(bytes.first(cut), charset));
    // Never half a character: the bytes after the cut decode as they do in the whole.
    FUZZ_CHECK(start + decodeText(bytes.sliced(cut), charset) == whole);
    return 0;
}
