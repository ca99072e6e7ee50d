#pragma once

#include "Playback.h"
#include "StatusBoard.h"

#include <QSize>
#include <QString>

// What the status line says: made from the playback's phase and a few facts, here
// and nowhere else. Nothing reads these words back to decide anything.
struct StatusFacts
{
    Playback::Phase phase = Playback::Phase::Idle;
    Playback::Failure failure;
    QString address; // the address refused
    bool awaitingAddress = false;
    QSize rendition;        // of a stream with several; invalid: none to tell
    bool automatic = false; // ... chosen by 自动
    double resumedFrom = 0; // while worth saying
    int bufferFill = -1;    // -1: not known
    qint64 bufferSpeed = 0; // bytes a second coming in while waiting; 0: not known
    // The title plays without its sound: no sound device could be opened.
    bool soundDeviceMissing = false;
    // Why the memory cannot be written now: said for as long as it lasts.
    WriteProblem writeProblem;

    static StatusFacts of(const Playback &playback);
};

// The one line: the phase in words, then each slot of the board that has something to
// say, in a fixed order, joined.
QString statusLine(const StatusFacts &facts, const StatusSlots &board = {});

// The words of a few of the slots, as the line says them.
QString writeProblemText(const WriteProblem &problem);
QString exposedSettingsText(const QString &path);

// A time as the player shows it: mm:ss, or h:mm:ss from an hour on.
QString clockText(double seconds);

// 播放信息: what the engine says of the picture and the data, a line each; `rendition`
// the stream's rendition playing, when it offers several (invalid: none to tell).
QStringList infoLines(const PlaybackInfo &info, const QSize &rendition);
