// The list's titles, kept in the packed batches a listing hands over: random batches,
// lookups and refreshes, against a plain list of byte arrays. Input: a program of
// operations, each a byte and what follows it.

#include "FuzzInput.h"
#include "TitleListModel.h"

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    TitleListModel model;
    std::vector<QByteArray> plain;
    size_t at = 0;
    const auto next = [&]() -> unsigned { return at < size ? data[at++] : 0; };
    while (at < size) {
        switch (next() % 4) {
        case 0: { // a batch of titles, each up to 255 bytes
            TitleBatch batch;
            const unsigned count = next() % 16;
            for (unsigned i = 0; i < count; ++i) {
                const size_t length = std::min<size_t>(next(), size - at);
                const QByteArray title(reinterpret_cast<const char *>(data + at),
                                       static_cast<qsizetype>(length));
                at += length;
                batch.append(title);
                plain.push_back(title);
            }
            FUZZ_CHECK(batch.size() == static_cast<qsizetype>(count));
            model.appendTitles(std::move(batch));
            break;
        }
        case 1: { // a row looked up, perhaps out of range
            const int row = static_cast<int>(next() | next() << 8) - 128;
            const bool inRange = row >= 0 && row < static_cast<int>(plain.size());
            FUZZ_CHECK(model.rawTitle(row) ==
                       (inRange ? plain[static_cast<size_t>(row)] : QByteArray()));
            break;
        }
        case 2: // listed afresh
            model.clear();
            plain.clear();
            break;
        default:
            break;
        }
        FUZZ_CHECK(model.rowCount() == static_cast<int>(plain.size()));
    }
    for (size_t row = 0; row < plain.size(); ++row)
        FUZZ_CHECK(model.rawTitleView(static_cast<int>(row)) == plain[row]);
    return 0;
}
