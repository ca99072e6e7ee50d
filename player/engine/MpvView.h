#pragma once

#include <QOpenGLWindow>
#include <QPointer>

class MpvEngine;

// The surface the engine draws on, through mpv's render API, and where the mouse
// meets the video. It only draws and reports the mouse; the engine does the rest.
//
// It is a window of its own (placed in the player with a window container), not a
// QOpenGLWidget: a widget's frames are copied once more into the window on every video
// frame, which doubled the cost of playback. Being a window, it reports its own mouse
// and keys; keys reach its event filters.
//
// It is shown once the engine runs, and makes the engine's renderer as it is first
// drawn. It must go before its engine: the renderer is freed with its OpenGL context.
class MpvView : public QOpenGLWindow
{
    Q_OBJECT
public:
    explicit MpvView(MpvEngine *engine);
    ~MpvView() override;

    // A card to show instead of the video (a title with no picture): its title in large
    // type, and under it `detail`, on black. An empty title takes it away.
    void setCard(const QString &title, const QString &detail);

Q_SIGNALS:
    void doubleClicked(Qt::MouseButton button, Qt::KeyboardModifiers modifiers, QPoint pos);
    void mouseMoved();
    void contextMenuRequested(QPoint pos);

protected:
    void initializeGL() override;
    void paintGL() override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void paintCard();

    QPointer<MpvEngine> m_engine;
    QString m_cardTitle;
    QString m_cardDetail;
};
