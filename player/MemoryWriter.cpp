#include "MemoryWriter.h"

#include <QtGlobal>

MemoryWriter::MemoryWriter(Write write) : m_write(std::move(write)) {}

MemoryWriter::~MemoryWriter()
{
    {
        const std::lock_guard lock(m_mutex);
        m_closing = true;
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
        if (!m_thread.joinable())
            m_thread = std::thread(&MemoryWriter::run, this);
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
        const Job job = std::move(*m_waiting);
        m_waiting.reset();
        m_writing = true;
        lock.unlock();
        if (!m_write(job.path, job.bytes))
            qWarning("vormila: cannot write %s", qPrintable(job.path));
        lock.lock();
        m_writing = false;
        m_changed.notify_all();
    }
}
