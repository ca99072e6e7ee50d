#pragma once

#include "MemoryWriter.h"
#include "PlayerMemory.h"
#include "WriteFailure.h"

#include <QObject>

class QTimer;

// Where titles got to, and the sound as it was left, kept from one start to the next:
// the rules for what is kept, and when it is written. Playback tells it what happens
// to the current title; it answers where a title goes on from.
//
// Where a title got to is kept only for titles a minute long or more, and only past
// their first seconds and before their last few per cent (the credits): there is
// nothing to go back to there. It is kept when the title is paused, stopped, broken
// off, switched for another or closed, and every 10 s while it plays. A title played
// to its end, or into its credits, is marked finished and starts from the beginning
// next time; one whose length is not known (a live stream) is never finished.
class ResumeKeeper : public QObject
{
    Q_OBJECT
public:
    static constexpr double ResumableLength = 60;
    static constexpr double ResumeAfter = 5;
    static constexpr double ResumeBefore = 0.95;
    static constexpr int KeepWhilePlayingMs = 10000;
    // The volume slider moves in steps: the sound is written once it has come to rest.
    static constexpr int SoundAtRestMs = 1000;

    // The memory at `path` (PlayerMemory::defaultPath() when empty), written by `write`
    // (PlayerMemory::writeFile unless a test gives another).
    explicit ResumeKeeper(const QString &path = {}, QObject *parent = nullptr,
                          MemoryWriter::Write write = PlayerMemory::writeFile);
    // Keeps where the current title got to; returns once the file is written.
    ~ResumeKeeper() override;

    // A title is about to be opened (`title`, its raw bytes; empty for none): where the
    // previous one got to is kept, and the answer is where this one goes on from, in
    // seconds (0: its beginning).
    double open(const QByteArray &title);
    // The engine has the title's file: where it gets to counts from now on.
    void loaded();
    void setLength(double seconds);
    void reached(double seconds);
    // Frames are moving, or no longer: while they are, where the title got to is kept
    // every so often.
    void setMoving(bool moving);
    // Keeps where the current title got to now (paused, stopped, broken off).
    void keep();
    // The title ran to its end: it starts from the beginning next time.
    void finished();
    // The engine let go of the file: nothing it reports counts until the next load.
    void unloaded();

    int volume() const { return m_memory.volume(); }
    bool isMuted() const { return m_memory.isMuted(); }
    void setVolume(int volume);
    void setMuted(bool muted);
    QString playMode() const { return m_memory.playMode(); }
    void setPlayMode(const QString &mode);
    int quality() const { return m_memory.quality(); }
    void setQuality(int height);

    // What is kept of the titles, for showing how far each was watched.
    const PlayerMemory &memory() const { return m_memory; }

    // Hands whatever changed to the writer.
    void save();
    // Returns once what was handed to the writer is on disk.
    void flush() { m_writer.flush(); }
    QString path() const { return m_memory.path(); }
    // Why the memory cannot be written now (a full disk, a read-only folder...); None
    // while it can.
    WriteProblem writeProblem() const { return m_writeProblem; }
    // While writing fails, it is tried again this often, besides at each change and at exit.
    static constexpr int RetryMs = 30000;
    void setRetryMs(int ms);

Q_SIGNALS:
    // What is kept of a title changed: how far it was watched, or that it was finished.
    void titlesChanged();
    // writeProblem() changed: writing failed, or works again.
    void writeProblemChanged(const WriteProblem &problem);

private:
    // Tells of what changed in the titles kept, and hands it to the writer.
    void saveTitles();

    // What the writer said of its last write, on the window's thread.
    void written(bool ok, const WriteProblem &problem);

    PlayerMemory m_memory;
    WriteProblem m_writeProblem;
    QTimer *m_retry = nullptr;
    MemoryWriter m_writer;    // after what its reports use
    quint64 m_titlesTold = 0; // the memory's revision last told of
    QByteArray m_key;         // of the current title
    bool m_loaded = false;
    double m_length = 0;
    double m_reached = 0;
    QTimer *m_keepWhilePlaying = nullptr;
    QTimer *m_soundAtRest = nullptr;
};
