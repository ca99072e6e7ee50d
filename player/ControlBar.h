#pragma once

#include <QWidget>

class Playback;
class PlayerActions;
class QLabel;
class QSlider;

// The player's controls under the video: play/pause, stop, the seek bar with the
// time, mute, volume and full screen, and under them the status line. The buttons
// are the player's actions; the sliders and the time follow the playback.
class ControlBar : public QWidget
{
    Q_OBJECT
public:
    ControlBar(Playback *playback, PlayerActions *actions, QWidget *parent = nullptr);

    QSlider *seekBar() const { return m_seek; }
    void setStatus(const QString &text);
    QString status() const;

private:
    void showTime();

    Playback *m_playback;
    QSlider *m_seek = nullptr;
    QLabel *m_time = nullptr;
    QSlider *m_volume = nullptr;
    QLabel *m_status = nullptr;
};
