// The search's own cost, without the window: a million titles of the shapes
// scripts/bench fills its catalogues with, in GBK or UTF-8, each query matched and
// ranked over all of them, by their bytes and by their keys (TitleKeys), with the keys'
// time and memory. Prints one JSON line.
//
//   bench_search gbk|utf8mb4 QUERY...

#include "TitleFilter.h"
#include "TitleKeys.h"
#include "TitleListModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QStringEncoder>
#include <algorithm>
#include <cstdio>

// Builds one batch of encoded titles in memory, then runs each query over it in two ways, by the
// titles' bytes and by keys made from them. The order matters: the matching tables are made and
// measured first, then the keys, and only then the queries, so neither one-off cost falls into a
// query's time. The two ways must find the same number of titles, or the run fails. The JSON
// object is printed piece by piece as each stage ends.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    if (args.size() < 2)
        return 2;
    // Any first argument other than utf8mb4 selects GBK; none is rejected.
    const Charset charset = args[0] == QLatin1String("utf8mb4") ? Charset::Utf8mb4 : Charset::Gbk;
    // As scripts/bench's catalogue(): sixteen films, eight versions, a number.
    const char *const films[]{"星际穿越",
                              "千与千寻",
                              "霸王别姬",
                              "The Shawshank Redemption",
                              "让子弹飞",
                              "Spirited Away",
                              "大话西游之大圣娶亲",
                              "Inception",
                              "无间道",
                              "Crouching Tiger, Hidden Dragon",
                              "卧虎藏龙",
                              "活着",
                              "In the Mood for Love",
                              "花样年华",
                              "流浪地球",
                              "Amélie"};
    const char *const versions[]{"",         " 高清版", " (Director's Cut)", " 国语中字",
                                 " Part II", " 第二季", " 4K 修复版",        " [粤语]"};
    QStringEncoder encoder(charset == Charset::Utf8mb4 ? "UTF-8" : "GBK");
    TitleBatch batch;
    // The film and version pairs repeat every 128 titles, and the number at the end keeps each
    // title distinct. For example, 17 gives film 1 and version 1: "千与千寻 高清版 17".
    for (int seq = 1; seq <= 1000000; ++seq)
        batch.append(QByteArray(encoder.encode(QString::fromUtf8(films[seq % 16]) +
                                               QString::fromUtf8(versions[(seq / 16) % 8]) +
                                               QLatin1Char(' ') + QString::number(seq))));
    // The tables, made once at the first query: their time and memory.
    const auto residentKib = [] {
        QFile status(QStringLiteral("/proc/self/status"));
        status.open(QIODevice::ReadOnly);
        // A line such as "VmRSS:   5120 kB" yields 5120; if there is no such line the result is 0.
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith("VmRSS:"))
                return line.mid(6).trimmed().split(' ').first().toLongLong();
        return 0LL;
    };
    const qint64 before = residentKib();
    QElapsedTimer first;
    first.start();
    const TitleMatcher warm(QStringLiteral("b"), charset);
    std::printf("{\"tables_ms\": %.1f, \"tables_kib\": %lld, ", first.nsecsElapsed() / 1e6,
                residentKib() - before);
    // The keys, in batches of the listing's size.
    constexpr qsizetype BatchSize = 10000;
    // Read after the tables exist, so the growth reported for the keys leaves theirs out.
    const qint64 unkeyed = residentKib();
    QElapsedTimer keying;
    keying.start();
    TitleKeyer keyer(charset);
    std::vector<TitleKeys> keyed;
    for (qsizetype first = 0; first < batch.size(); first += BatchSize) {
        TitleBatch piece;
        // The bound is cut to the batch's end, so a last piece shorter than BatchSize would still
        // be keyed whole.
        for (qsizetype i = first; i < std::min(first + BatchSize, batch.size()); ++i)
            piece.append(batch.at(i));
        keyed.push_back(keyer.key(piece));
    }
    size_t keyBytes = 0;
    // Capacity rather than size, so room the vectors reserved but do not use is counted too.
    for (const TitleKeys &keys : keyed)
        keyBytes += keys.keys.capacity() * sizeof(quint16) + keys.ends.capacity() * sizeof(quint32);
    std::printf("\"keys_ms\": %.1f, \"keys_kib\": %zu, \"keys_rss_kib\": %lld, \"glyphs\": %u",
                keying.nsecsElapsed() / 1e6, keyBytes / 1024, residentKib() - unkeyed,
                keyed.back().glyphCount - 1);
    // args[0] is the charset, so the queries start at 1.
    for (qsizetype q = 1; q < args.size(); ++q) {
        std::vector<double> runs, keyedRuns;
        int matches = 0, keyedMatches = 0;
        for (int run = 0; run < 5; ++run) {
            QElapsedTimer clock;
            clock.start();
            // Made inside the timed part, so preparing the query counts towards each run.
            const TitleMatcher matcher(args[q], charset);
            // Reset in each run, so the figure printed is one run's count and not the sum of five.
            matches = 0;
            int ranked[TitleMatcher::RankCount] = {};
            for (qsizetype i = 0; i < batch.size(); ++i)
                if (matcher.matches(batch.at(i))) {
                    ++matches;
                    ++ranked[static_cast<int>(matcher.rank(batch.at(i)))];
                }
            runs.push_back(clock.nsecsElapsed() / 1e6);
            // Restarts the clock, so the keyed pass does not include the pass over the bytes.
            clock.start();
            const TitleMatcher byKeys(args[q], charset);
            keyedMatches = 0;
            for (const TitleKeys &keys : keyed)
                for (qsizetype i = 0; i < keys.size(); ++i)
                    if (byKeys.matches(keys.at(i), keys)) {
                        ++keyedMatches;
                        ++ranked[static_cast<int>(byKeys.rank(keys.at(i), keys))];
                    }
            keyedRuns.push_back(clock.nsecsElapsed() / 1e6);
        }
        if (keyedMatches != matches)
            return 1;
        // Sorting puts the median in the middle: with five runs, index 5 / 2 = 2 is the third
        // fastest.
        std::sort(runs.begin(), runs.end());
        std::sort(keyedRuns.begin(), keyedRuns.end());
        std::printf(", \"%s\": {\"median_ms\": %.1f, \"keyed_ms\": %.1f, \"matches\": %d}",
                    qPrintable(args[q]), runs[runs.size() / 2], keyedRuns[keyedRuns.size() / 2],
                    matches);
    }
    std::printf("}\n");
    return 0;
}
