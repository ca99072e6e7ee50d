#pragma once

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPointer>
#include <functional>

class Playback;
class PreviewEngine;
class QLabel;
class QSlider;
class QTimer;
class QWidget;

// The frame at the time under the pointer, over the seek bar: shown while the pointer
// hovers the bar or drags its handle, with the time under it. The frames come from a
// preview engine of their own (PlayerEngine::createPreview), made on the first hover
// and let go after IdleMs without one; frames already seen are kept, a few MiB of them,
// for the title playing. While a frame is being decoded only the latest position
// counts. A title with no duration (live) has no preview, and where the preview cannot
// be had the bar works without it, saying nothing.
class SeekPreview : public QObject
{
    Q_OBJECT
public:
    static constexpr int Width = 160; // of the frame, in the bar's pixels
    static constexpr int IdleMs = 30000;
    static constexpr int CacheKiB = 4096;
    using MakeEngine = std::function<PreviewEngine *(QObject *parent)>;

    SeekPreview(Playback *playback, QSlider *bar, MakeEngine makeEngine, QObject *parent = nullptr);
    ~SeekPreview() override;

    // How long without a hover before the engine goes: tests shorten it.
    void setIdleMs(int ms);
    bool hasEngine() const { return m_engine != nullptr; }
    // The window over the bar, shown while there is something to show.
    QWidget *popup() const { return m_popup; }
    // The time shown, and its frame (null while it is on its way).
    double shownTime() const { return m_shownTime; }
    QImage shownFrame() const { return m_shownFrame; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void hover(int x);
    void hide();
    void show(double seconds);
    void ask(double seconds);
    void onFrame(double seconds, const QImage &frame);
    void onTitle();
    void dropEngine();
    // Frames are kept by the second.
    static int keyOf(double seconds) { return static_cast<int>(seconds); }

    Playback *m_playback;
    QSlider *m_bar;
    MakeEngine m_makeEngine;
    QPointer<PreviewEngine> m_engine;
    bool m_unavailable = false; // for the title playing
    bool m_opened = false;      // the engine has the title playing
    QCache<int, QImage> m_frames;
    QTimer *m_idle;
    QWidget *m_popup;
    QLabel *m_picture;
    QLabel *m_time;
    double m_shownTime = -1;
    QImage m_shownFrame;
    int m_asked = -1;   // the second last asked of the engine
    int m_pointerX = 0; // on the bar
};
