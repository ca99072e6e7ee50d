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
// Whatever has been handed over is on disk once the writer is destroyed: the program
// waits for it on its way out.
class MemoryWriter
{
public:
    // Writes `bytes` to `path`; false when it could not. Runs on the writer's thread.
    using Write = std::function<bool(const QString &path, const QByteArray &bytes)>;

    explicit MemoryWriter(Write write);
    ~MemoryWriter();
    MemoryWriter(const MemoryWriter &) = delete;
    MemoryWriter &operator=(const MemoryWriter &) = delete;

    void write(const QString &path, QByteArray bytes);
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
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::optional<Job> m_waiting;
    bool m_writing = false;
    bool m_closing = false;
    std::thread m_thread; // started with the first write
};
