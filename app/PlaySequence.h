#pragma once

#include "Playback.h"
#include "StatusBoard.h"

#include <QByteArray>
#include <QObject>
#include <QSet>

class ListPanel;
class QAction;
class QTimer;
class VideoPlayer;

// What plays after what: the play mode's rules over the list as it is shown (the
// search and 继续观看 change what "next" means), the next and previous titles, and the
// countdown before the next title plays.
//
// When a title ends in a mode that goes on, a card over the video names the next title
// and counts down; Esc, a click on the video or choosing a title cancels it. The next
// title is then activated in the list, exactly as a double-click would: the same lookup,
// the same boxes. In a mode that goes on, a title that is refused, fails to open or is
// no longer in the catalogue is skipped, with a word in the status line, at most once
// round the list (in 单片循环 it ends there); an error box (the catalogue cannot be
// reached) stops it.
class PlaySequence : public QObject
{
    Q_OBJECT
public:
    static constexpr int CountdownSeconds = 5;

    PlaySequence(ListPanel *list, VideoPlayer *player, QObject *parent = nullptr);

    // Esc: cancels the countdown; enabled only while there is one.
    QAction *cancelAction() const { return m_cancel; }
    bool isCountingDown() const;
    // The title the countdown is for, by its row among all titles; -1 when none.
    int upNext() const { return m_upNext; }
    // How long one second of the countdown lasts, in milliseconds: tests shorten it.
    void setSecondMs(int ms);

    // There is a title after, or before, the one playing in the list as shown (in
    // 列表循环, the first comes after the last).
    bool canGoNext() const { return following(true) >= 0; }
    bool canGoPrevious() const { return following(false) >= 0; }
    // Plays it at once, as a double-click would.
    void next();
    void previous();
    void cancel();

    // The catalogue's answer to a lookup is on the player (its address was played or
    // refused), or the lookup is over, with an answer or none.
    void onAnswered();
    void onLookupFinished();
    // An error box was shown: the sequence goes no further.
    void stop();

Q_SIGNALS:
    // Whether there is a title after or before may have changed.
    void changed();

private:
    void onActivated();
    void onPhase(Playback::Phase phase);
    // The title after (or before) the one playing, as a row of the list as shown; -1
    // when there is none.
    int following(bool forward) const;
    // A title of the list not played yet in this round of 随机播放; -1 when none is.
    int unplayed() const;
    // Where the sequence goes after the current title, as a row shown; -1: nowhere.
    int nextInMode() const;
    // The row of the title playing among all titles, found again after a refresh.
    int currentRow() const;
    void startCountdown(int shownRow);
    void tick();
    // The title at that row among all plays, as if activated in the list.
    void play(int titleRow);
    // The title asked for last did not play.
    void skip();
    // The sequence's slot of the status line.
    void say(const SequenceNotice &notice);

    ListPanel *m_list;
    VideoPlayer *m_player;
    Playback *m_playback;
    QAction *m_cancel;
    QTimer *m_second;
    QTimer *m_skip;
    // The title playing, or asked for last: its row among all, and its bytes, by which
    // it is found again once a refresh has moved it.
    mutable int m_currentRow = -1;
    mutable int m_searched = 0; // rows looked through for it since it was lost
    QByteArray m_current;
    int m_upNext = -1;
    int m_secondsLeft = 0;
    bool m_pending = false;  // the title asked for last has not played yet
    bool m_answered = false; // ... and the catalogue answered with an address
    int m_skipped = 0;       // titles skipped since one last played
    QSet<int> m_played;      // titles played in this round of 随机播放
};
