#pragma once

#include "MpvLog.h"
#include "PlayerEngine.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// What the engine's observed properties say, decoded on the window's thread and told
// as the engine's signals (of `engine`, which owns this): the time, the volume, the
// tracks, the cache, and what 播放信息 shows. It keeps what the signals are made of.
class MpvEngine;

class MpvState : public QObject
{
    Q_OBJECT
public:
    // `nullOutputChosen`: the null audio output is the one the settings name, not the
    // engine's fallback when no device opens.
    MpvState(MpvEngine *engine, bool nullOutputChosen);

    // A property under its number (MpvProperties.h); `current`: it is the current
    // title's, not that of a file that was superseded.
    void decode(quint64 id, int format, void *data, bool current);
    // A property of 播放信息, by its name.
    void decodeInfo(const char *name, int format, void *data);
    void resetInfo();
    // A file starts: nothing of the previous one stays.
    void fileStarted();
    // The log listed a track's bit rate.
    void noteListed(const ListedTrack &track);
    // The engine waits for data, or no longer.
    void waitForData(bool waiting);

    // A file that ended before its length: a connection that broke off and could not be
    // resumed reaches the engine as an early end of file.
    bool endedEarly() const;
    bool isIdle() const { return m_idle; }
    bool isBuffering() const { return m_buffering; }
    CacheState cache() const { return m_cache; }
    PlaybackInfo info() const;

private:
    void followAudioOutput(const QByteArray &output);
    void tellTracks();

    MpvEngine &m_engine;
    const bool m_nullOutputChosen;
    bool m_idle = true;
    bool m_buffering = false;
    bool m_soundDeviceMissing = false;
    int m_bufferFill = 0;
    // Where the current title got to: the engine clears time-pos before it reports the end.
    double m_reached = 0;
    double m_duration = 0;
    QTimer m_staleRate;       // while the engine waits: ages a rate not told again
    QElapsedTimer m_rateTold; // since the engine last told its rate
    qint64 m_toldRate = 0;    // ... which was this, bytes a second
    PlaybackInfo m_info;
    CacheState m_cache;
    QByteArray m_trackList;  // as the engine last gave it
    QByteArray m_fileFormat; // the file's format, as the engine names it ("hls")
    BitrateTable m_bitrates;
    qint64 m_outputDropped = 0;  // of the frames dropped, by the output
    qint64 m_decoderDropped = 0; // ... and by the decoder
};
