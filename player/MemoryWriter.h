#pragma once

#include <QByteArray>
#include <QString>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

// Writes the player's memory to disk on a thread of its own. A write syncs the file to
// disk (QSaveFile), which on a slow disk or a network home directory can take long
// enough to stutter the video, drawn on the window's thread.
//
// Only the latest state matters: a write asked for while another waits replaces it.
// A write that fails is kept, and tried again when asked (retry()), at the next write
// (which replaces it: each is the whole state) or when the writer goes, never in a
// loop of its own. Whatever has been handed over is on disk once the writer is
// destroyed, or has failed a last time: the program waits for it on its way out.
class MemoryWriter
{
public:
    // Writes `bytes` to `path`; false when it could not. Runs on the writer's thread.
    using Write = std::function<bool(const QString &path, const QByteArray &bytes)>;
    // Told after each write, on the writer's thread: whether it worked, and the path.
    using Report = std::function<void(bool written, const QString &path)>;

    explicit MemoryWriter(Write write, Report report = {});
    ~MemoryWriter();
    MemoryWriter(const MemoryWriter &) = delete;
    MemoryWriter &operator=(const MemoryWriter &) = delete;

    void write(const QString &path, QByteArray bytes);
    // The write that failed last, once more (nothing when none did).
    void retry();
    // Returns once everything handed over so far has been written (or has failed).
    void flush();

private:
    struct Job
    {
        QString path;
        QByteArray bytes;
    };
    void run();

    Write m_write;
    Report m_report;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_waiting;
    std::optional<Job> m_failed; // not written, and nothing newer asked for since
    bool m_writing = false;
    bool m_closing = false;
    std::thread m_thread; // started with the first write
};
