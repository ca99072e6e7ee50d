#include "ResumeKeeper.h"

#include <QFileInfo>
#include <QTimer>

ResumeKeeper::ResumeKeeper(const QString &path, QObject *parent, MemoryWriter::Write write)
    : QObject(parent), m_memory(path), m_retry(new QTimer(this)),
      m_writer(std::move(write),
               [this](bool ok, const QString &file) {
                   // On the writer's thread: why is found there (it asks the disk), and
                   // told to the window's.
                   const WriteProblem problem =
                       ok ? WriteProblem()
                          : whyNotWritten(QFileInfo(file).absolutePath(), QFileDevice::WriteError,
                                          {WriteProblem::Cause::WriteFailed});
                   QMetaObject::invokeMethod(
                       this, [this, ok, problem] { written(ok, problem); }, Qt::QueuedConnection);
               }),
      m_titlesTold(m_memory.titlesRevision()), m_keepWhilePlaying(new QTimer(this)),
      m_soundAtRest(new QTimer(this))
{
    // Not in a loop: a disk that stays full is tried again every so often.
    m_retry->setSingleShot(true);
    m_retry->setInterval(RetryMs);
    connect(m_retry, &QTimer::timeout, this, [this] { m_writer.retry(); });
    m_keepWhilePlaying->setInterval(KeepWhilePlayingMs);
    connect(m_keepWhilePlaying, &QTimer::timeout, this, &ResumeKeeper::keep);
    m_soundAtRest->setSingleShot(true);
    m_soundAtRest->setInterval(SoundAtRestMs);
    connect(m_soundAtRest, &QTimer::timeout, this, &ResumeKeeper::save);
}

ResumeKeeper::~ResumeKeeper()
{
    keep();
    save();
    flush();
}

double ResumeKeeper::open(const QByteArray &title)
{
    keep();
    m_key = PlayerMemory::keyOf(title);
    m_loaded = false;
    m_length = 0;
    m_reached = m_memory.position(m_key);
    return m_reached;
}

void ResumeKeeper::loaded()
{
    m_loaded = true;
}

void ResumeKeeper::setLength(double seconds)
{
    if (seconds > 0)
        m_length = seconds;
}

void ResumeKeeper::reached(double seconds)
{
    if (m_loaded && seconds > 0)
        m_reached = seconds;
}

void ResumeKeeper::setMoving(bool moving)
{
    if (moving)
        m_keepWhilePlaying->start();
    else
        m_keepWhilePlaying->stop();
}

void ResumeKeeper::keep()
{
    if (!m_loaded || m_key.isEmpty() || m_length < ResumableLength)
        return;
    if (m_reached < ResumeAfter)
        m_memory.clearPosition(m_key);
    else if (m_reached > m_length * ResumeBefore)
        m_memory.setFinished(m_key, m_length);
    else
        m_memory.setPosition(m_key, m_reached, m_length);
    saveTitles();
}

void ResumeKeeper::finished()
{
    if (m_loaded && m_length > 0)
        m_memory.setFinished(m_key, m_length);
    else
        m_memory.forget(m_key);
    saveTitles();
}

void ResumeKeeper::saveTitles()
{
    if (m_memory.titlesRevision() != m_titlesTold) {
        m_titlesTold = m_memory.titlesRevision();
        Q_EMIT titlesChanged();
    }
    save();
}

void ResumeKeeper::unloaded()
{
    m_loaded = false;
    m_keepWhilePlaying->stop();
}

void ResumeKeeper::setVolume(int volume)
{
    m_memory.setVolume(volume);
    m_soundAtRest->start();
}

void ResumeKeeper::setMuted(bool muted)
{
    m_memory.setMuted(muted);
    m_soundAtRest->start();
}

void ResumeKeeper::setPlayMode(const QString &mode)
{
    m_memory.setPlayMode(mode);
    m_soundAtRest->start();
}

void ResumeKeeper::setQuality(int height)
{
    m_memory.setQuality(height);
    m_soundAtRest->start();
}

void ResumeKeeper::setRetryMs(int ms)
{
    m_retry->setInterval(ms);
}

void ResumeKeeper::written(bool ok, const WriteProblem &problem)
{
    if (ok)
        m_retry->stop();
    else
        m_retry->start();
    if (problem == m_writeProblem)
        return;
    m_writeProblem = problem;
    Q_EMIT writeProblemChanged(problem);
}

void ResumeKeeper::save()
{
    m_soundAtRest->stop();
    if (m_memory.isDirty())
        m_writer.write(m_memory.path(), m_memory.takeForSaving());
}
