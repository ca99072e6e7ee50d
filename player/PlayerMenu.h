#pragma once

#include <QPoint>

class Playback;
class PlayerActions;
class QWidget;

// The video's menu: the player's commands, and the tracks, speeds and chapters the
// engine offers, the current one of each checked. Made afresh each time it opens.
void showPlayerMenu(Playback *playback, PlayerActions *actions, QWidget *parent,
                    const QPoint &globalPos);
