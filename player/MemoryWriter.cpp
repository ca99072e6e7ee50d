#include "MemoryWriter.h"

#include <QtGlobal>

MemoryWriter::MemoryWriter(Write write, Report report)
    : m_write(std::move(write)), m_report(std::move(report))
{}

MemoryWriter::~MemoryWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        // A last try for what failed, unless something newer is on its way.
        if (m_failed && !m_waiting)
            m_waiting = std::move(m_failed);
        m_failed.reset();
        m_closing = true;
        if (m_waiting && !m_thread.joinable())
            m_thread = std::thread(&MemoryWriter::run, this);
    }
    m_changed.notify_all();
    // The thread writes what is still waiting before it ends.
    if (m_thread.joinable())
        m_thread.join();
}

void MemoryWriter::write(const QString &path, QByteArray bytes)
{
    {
        const std::lock_guard lock(m_mutex);
        m_waiting = Job{path, std::move(bytes)};
        m_failed.reset();
        if (!m_thread.joinable())
            m_thread = std::thread(&MemoryWriter::run, this);
    }
    m_changed.notify_all();
}

void MemoryWriter::retry()
{
    {
        const std::lock_guard lock(m_mutex);
        if (!m_failed || m_waiting)
            return;
        m_waiting = std::move(m_failed);
        m_failed.reset();
    }
    m_changed.notify_all();
}

void MemoryWriter::flush()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [this] { return !m_waiting && !m_writing; });
}

void MemoryWriter::run()
{
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_changed.wait(lock, [this] { return m_waiting || m_closing; });
        if (!m_waiting)
            return;
        Job job = std::move(*m_waiting);
        m_waiting.reset();
        m_writing = true;
        lock.unlock();
        const bool written = m_write(job.path, job.bytes);
        if (!written)
            qWarning("vormila: cannot write %s", qPrintable(job.path));
        if (m_report)
            m_report(written, job.path);
        lock.lock();
        // Kept for another try, unless a newer state came meanwhile.
        if (!written && !m_waiting && !m_closing)
            m_failed = std::move(job);
        m_writing = false;
        m_changed.notify_all();
    }
}
