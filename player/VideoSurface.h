#pragma once

#include <QWidget>

class PlayerEngine;
class QWindow;

// Where the video goes in the player's layout, and where the mouse meets it. It holds
// the engine's surface (a window of its own, in a window container) and stands in for
// it, black, until the engine runs: the window is painted without the engine, which is
// launched when a title is about to be played. The mouse on the stand-in and
// on the engine's surface is reported alike, so the player sees one source either way.
class VideoSurface : public QWidget
{
    Q_OBJECT
public:
    // It must go before the engine, which draws on its surface with it.
    VideoSurface(PlayerEngine *engine, QWidget *parent = nullptr);
    ~VideoSurface() override;

    // The engine's surface. It never has the keyboard: a press on it gives the focus to
    // this widget.
    QWindow *view() const { return m_view; }

Q_SIGNALS:
    void doubleClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved();
    // Pressed with a button other than the right one, which asks for the menu.
    void clicked();
    void contextMenuRequested(QPoint pos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // Reports the mouse event, from the stand-in or the surface; true when it was a
    // double-click, which goes no further.
    bool reportMouse(const QMouseEvent *event);

    QWindow *m_view;
    QWidget *m_container;
};
