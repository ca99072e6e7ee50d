#pragma once

#include "PlayerEngine.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>

class ResumeKeeper;
class QTimer;

// 清晰度: which rendition of an adaptive stream (HLS) plays. The engine picks one as the
// title opens (the best under the cap) and would keep it; this follows the link from
// what the engine says of its cache: how much is buffered ahead, how fast data comes,
// and whether the film waits for it.
//
// 自动 (the default) steps down at once when the film waits, or when the cache runs low
// on a link slower than the rendition; it steps up one rendition at a time, only after
// the link has carried the next one's bit rate with a margin for a while (a dip starts
// the wait again), so that a link that comes and goes does not make it flap. The cap
// (max_bitrate) bounds what it chooses. A height chosen by hand holds until 自动 is
// chosen again: the rendition of that height, or the nearest below. Either choice is
// remembered. A rendition whose segments cannot be had is not chosen again for the
// title. With fewer than two renditions (a file, a plain stream) it does nothing.
//
// It reads the tracks and the cache from the engine and asks it for a rendition; the
// keeper remembers the choice. Playback, which owns it, says when a new title opens and
// how playback goes (follow()).
class QualityController : public QObject
{
    Q_OBJECT
public:
    struct Rendition
    {
        int videoId = 0;
        int audioId = 0;     // the rendition's own sound; 0: it shares the sound playing
        int number = -1;     // the stream's number for it
        QSize size;          // of its picture
        quint64 bitrate = 0; // as the stream's playlist gives it; 0: not given
    };
    // The figures of 自动; the defaults suit a film, tests make them short.
    struct Tuning
    {
        int tickMs = 1000;
        int holdMs = 15000;      // the link holds the next rendition's rate this long
        double upMargin = 1.4;   // ... with this much to spare, before going up
        double downShare = 0.85; // going down: the best whose rate fits this share of it
        double lowSeconds = 10;  // buffered ahead, below which a slow link means going down
        int settleMs = 3000;     // after a switch, while its cache refills, nothing is judged
    };

    QualityController(PlayerEngine *engine, ResumeKeeper *keeper, QObject *parent = nullptr);

    // The renditions of the title playing, the highest first; fewer than two: no choice.
    QList<Rendition> renditions() const { return m_renditions; }
    // Of renditions(), the one playing; -1: none known.
    int current() const;
    // 0: 自动; else the height chosen.
    int choice() const { return m_choice; }
    void choose(int height);
    bool isAutomatic() const { return m_choice == 0; }
    // 自动 chooses nothing above this many bits a second; 0: no cap.
    void setCap(quint64 bitsPerSecond) { m_cap = bitsPerSecond; }
    void setTuning(const Tuning &tuning);
    // Switches made for the title playing.
    int switches() const { return m_switches; }

    // A new title was accepted: what was learnt of the one before is forgotten.
    void newTitle();
    // The title is open (loading, playing, paused or waiting), and playback waits for
    // data after its first frame.
    void follow(bool open, bool waiting);

Q_SIGNALS:
    // The renditions, the one playing or the choice changed.
    void changed();

private:
    void onTracks(const QList<MediaTrack> &tracks);
    void tick();
    bool allowed(int index) const;
    // The best allowed rendition of at most `bitsPerSecond`; the lowest allowed if none.
    int bestUnder(double bitsPerSecond) const;
    void select(int index);
    void applyChoice();
    void followPhase();

    PlayerEngine *m_engine;
    ResumeKeeper *m_keeper;
    QTimer *m_tick;
    QList<MediaTrack> m_tracks;
    bool m_open = false;
    bool m_waiting = false;
    Tuning m_tuning;
    QList<Rendition> m_renditions;
    QSet<int> m_failed; // renditions' numbers
    int m_choice = 0;
    quint64 m_cap = 0;
    int m_switches = 0;
    int m_asked = -1;  // the rendition last asked for, until the engine says it plays
    double m_fast = 0; // the link's rate, bits a second, following it closely
    double m_slow = 0; // ... and over a longer while
    int m_samples = 0; // of the link's rate, for the title playing
    int m_waited = 0;  // ticks the film has waited for data, in a row
    QElapsedTimer m_sinceSwitch;
    QElapsedTimer m_holding; // the link has carried the next rendition since then
};
