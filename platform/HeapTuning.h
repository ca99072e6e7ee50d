#pragma once

#include <QObject>
#include <QTimer>

// Every file the engine opens starts threads of its own (demuxer, decoders), and glibc
// gives new threads heaps of their own, up to eight per core, where what is freed
// mostly stays the process's: playing title after title, the memory at rest grew by
// some 45 MiB over 200 titles and kept growing. All that the player does about it is
// here (bench/RESULTS.md has the figures); Windows' heap needs none of it.
namespace HeapTuning {
// Two heaps, set before any thread starts: the memory levels off after the first
// titles, for no cost the benchmarks can see.
void limitArenas();
} // namespace HeapTuning

// What a file's threads freed goes back to the system a while after it ends (its threads
// are gone by then), off the window's thread, as it walks every heap.
class HeapTrimmer : public QObject
{
    Q_OBJECT
public:
    explicit HeapTrimmer(QObject *parent = nullptr);
    // A file ended: trims once it has been quiet for a while.
    void fileEnded();

private:
    QTimer m_quiet;
};
