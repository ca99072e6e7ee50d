#pragma once

#include <QOpenGLWidget>

struct mpv_handle;
struct mpv_render_context;

// The playback engine (libmpv) and the surface it draws on, through mpv's render
// API inside a QOpenGLWidget. Nothing outside this class sees libmpv.
//
// Never reparent this widget or call winId() on it: the GL context is re-created
// and the video goes black.
class MpvView : public QOpenGLWidget
{
    Q_OBJECT
public:
    explicit MpvView(QWidget *parent = nullptr);
    ~MpvView() override;

    bool isReady() const { return m_mpv != nullptr; }
    void load(const QString &address);
    void stop();
    void setPaused(bool paused);
    void setVolume(int volume);
    void setMuted(bool muted);
    void seek(double seconds);

Q_SIGNALS:
    void doubleClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved();
    void positionChanged(double seconds);
    void durationChanged(double seconds);
    void pausedChanged(bool paused);
    void volumeChanged(int volume);
    void mutedChanged(bool muted);
    // True while a file is open and frames are moving (not paused, not buffering).
    void playingChanged(bool playing);
    void fileLoaded();
    // Playback of the current address ended; `error`, the reason in the user's
    // words, is empty when it simply ran to its end.
    void ended(const QString &error);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void drainEvents();
    void maybeUpdate();
    void command(std::initializer_list<const char *> args);

    mpv_handle *m_mpv = nullptr;
    mpv_render_context *m_render = nullptr;
    bool m_idle = true; // nothing loaded: the surface shows black
};
