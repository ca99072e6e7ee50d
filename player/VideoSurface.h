#pragma once

#include <QWidget>

class MpvEngine;
class MpvView;

// Where the video goes in the player's layout. It holds the engine's surface (an
// MpvView in a window container) and stands in for it, black, until the engine runs:
// the window is painted without waiting for libmpv or the OpenGL driver, and the
// engine is launched once it has been. Mouse events on the stand-in reach the MpvView
// as if they had happened on the surface, so the player sees one source either way.
class VideoSurface : public QWidget
{
    Q_OBJECT
public:
    // It must go before the engine: see MpvView.
    VideoSurface(MpvEngine *engine, QWidget *parent = nullptr);

    MpvView *view() const { return m_view; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    MpvEngine *m_engine;
    MpvView *m_view;
    QWidget *m_container;
    bool m_painted = false;
};
