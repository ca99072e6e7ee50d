#pragma once

#include "Playback.h"
#include "StatusBoard.h"

#include <QObject>
#include <QSet>

class ListPanel;
class QTimer;

// What plays after what: the play mode's rules over the list as it is shown (the
// search and 继续观看 change what "next" means), the next and previous titles, and the
// countdown before the next title plays.
//
// When a title ends in a mode that goes on, a card over the video names the next title
// and counts down; Esc, a click on the video or choosing a title cancels it. The next
// title is then asked for (playRequested()), to be activated in the list exactly as a
// double-click would: the same lookup, the same boxes. In a mode that goes on, a title
// that is refused, fails to open or is no longer in the catalogue is skipped, with a
// word in the status line, at most once round the list (in 单片循环 it ends there); an
// error box (the catalogue cannot be reached) stops it.
//
// It reads the list and the playback and changes neither: the current title is the
// list panel's, and the window routes what the sequence asks for.
class PlaySequence : public QObject
{
    Q_OBJECT
public:
    static constexpr int CountdownSeconds = 5;

    PlaySequence(const ListPanel *list, const Playback *playback, QObject *parent = nullptr);

    bool isCountingDown() const;
    // How long one second of the countdown lasts, in milliseconds: tests shorten it.
    void setSecondMs(int ms);

    // There is a title after, or before, the one playing in the list as shown (in
    // 列表循环, the first comes after the last).
    bool canGoNext() const { return following(true) >= 0; }
    bool canGoPrevious() const { return following(false) >= 0; }

    // The window's events, as it routes them here.
    // Plays it at once, as a double-click would.
    void next();
    void previous();
    // Esc, a click on the video: the countdown ends, and nothing plays by itself.
    void cancel();
    // A title was activated in the list: it is the current title, asked to play.
    void onTitleActivated();
    void onPhase(Playback::Phase phase);
    void onPlayModeChanged(Playback::PlayMode mode);
    // The titles were listed afresh.
    void onListed();
    // The lookup of the title asked for is over; `found`: its address was handed to the
    // player (which may still refuse it).
    void lookupFinished(bool found);
    // An error box was shown: the sequence goes no further.
    void stop();

Q_SIGNALS:
    // Whether there is a title after or before may have changed.
    void changed();
    // The title at that row among all titles is to play, as if activated in the list.
    void playRequested(int titleRow);
    // The card over the video: the title that plays next and the seconds left; an empty
    // title, no card.
    void upNextChanged(const QString &title, int seconds);
    // The sequence's word for the status line.
    void noticeChanged(const SequenceNotice &notice);
    // A countdown began, or ended.
    void countingDownChanged(bool countingDown);

private:
    // The title after (or before) the current one, as a row of the list as shown; -1
    // when there is none.
    int following(bool forward) const;
    // A title of the list not played yet in this round of 随机播放; -1 when none is.
    int unplayed() const;
    // Where the sequence goes after the current title, as a row shown; -1: nowhere.
    int nextInMode() const;
    // The name of the title at that row among all, for people.
    QString titleName(int titleRow) const;
    void startCountdown(int shownRow);
    void tick();
    // The title asked for last did not play.
    void skip();

    const ListPanel *m_list;
    const Playback *m_playback;
    QTimer *m_second;
    QTimer *m_skip;
    int m_upNext = -1; // the title the countdown is for, by its row among all
    int m_secondsLeft = 0;
    bool m_pending = false; // the title asked for last has not played yet
    int m_skipped = 0;      // titles skipped since one last played
    QSet<int> m_played;     // titles played in this round of 随机播放
};
