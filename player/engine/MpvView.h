#pragma once

#include <QOpenGLWindow>
#include <QPointer>

class MpvEngine;

// The surface the engine draws on, through mpv's render API. It only draws; the mouse
// and the keys on it reach the player through its event filters.
//
// It is a window of its own (placed in the player with a window container), not a
// QOpenGLWidget: a widget's frames are copied once more into the window on every video
// frame, which doubled the cost of playback.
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
    // Lines over the top left corner of the picture, on a dark panel; none takes them
    // away.
    void setOverlay(const QStringList &lines);

protected:
    void initializeGL() override;
    void paintGL() override;

private:
    void paintCard();
    void paintOverlay();

    QPointer<MpvEngine> m_engine;
    QString m_cardTitle;
    QString m_cardDetail;
    QStringList m_overlay;
};
