// The player's memory file (where titles got to, the sound): random and damaged JSON.
// Whatever is read makes sense, and what is written back reads as the same memory.
// Input: the file's text.

#include "FuzzInput.h"
#include "PlayerMemory.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    PlayerMemory memory(QStringLiteral("/nonexistent/vormila/state.json"));
    memory.load(QByteArray(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size)));
    FUZZ_CHECK(memory.volume() >= 0 && memory.volume() <= 100);
    const QByteArray saved = memory.takeForSaving();

    // What it holds, read back independently.
    const QJsonObject state = QJsonDocument::fromJson(saved).object();
    const QJsonArray titles = state.value(QLatin1String("titles")).toArray();
    FUZZ_CHECK(titles.size() <= PlayerMemory::MaxTitles);
    qint64 played = std::numeric_limits<qint64>::max();
    for (const QJsonValue &title : titles) {
        const QByteArray key = title[QLatin1String("key")].toString().toLatin1();
        const double seconds = title[QLatin1String("position")].toDouble(-1);
        const double length = title[QLatin1String("length")].toDouble(0);
        const bool finished = title[QLatin1String("finished")].toBool(false);
        // In progress or finished, never neither; the most recently played first.
        FUZZ_CHECK(std::isfinite(seconds) && seconds >= 0 && (seconds > 0 || finished));
        FUZZ_CHECK(std::isfinite(length) && length >= 0);
        FUZZ_CHECK(memory.position(key) == seconds);
        const qint64 when = title[QLatin1String("played")].toInteger(0);
        FUZZ_CHECK(when >= 0 && when <= played);
        played = when;
    }

    PlayerMemory again(QStringLiteral("/nonexistent/vormila/state.json"));
    again.load(saved);
    FUZZ_CHECK(again.takeForSaving() == saved);
    return 0;
}
