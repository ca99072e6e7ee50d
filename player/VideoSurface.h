#pragma once

#include <QWidget>

class MpvView;

// Where the video goes in the player's layout. It holds the engine's surface (an
// MpvView in a window container) and stands in for it, black, until the engine runs:
// the window is painted without waiting for libmpv or the OpenGL driver, and the
// engine is started once it has been. Mouse events on the stand-in reach the MpvView
// as if they had happened on the surface, so the player sees one source either way.
class VideoSurface : public QWidget
{
    Q_OBJECT
public:
    VideoSurface(MpvView *view, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    MpvView *m_view;
    QWidget *m_container;
    bool m_painted = false;
};
