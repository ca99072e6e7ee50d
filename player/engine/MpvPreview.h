#pragma once

#include "PlayerEngine.h"
#include "Settings.h"

#include <memory>

// The frames over the seek bar, from an engine of their own: libmpv with no video or
// audio output, no sound, no subtitles, the smallest HLS rendition, keyframe seeks and
// a small cache, and the main engine's options that keep an address from reaching
// anything but the network. It runs on a thread of its own, which asks the engine for
// a frame, copies and scales it, and hands it to the window's thread: nothing here
// ever waits for the engine or the network.
//
// Going, it tells its thread to stop and returns: the thread closes the engine by
// itself, which may take as long as a stalled connection takes to give up.
class MpvPreview : public PreviewEngine
{
    Q_OBJECT
public:
    MpvPreview(const EngineSettings &settings, QObject *parent = nullptr);
    ~MpvPreview() override;

    void open(const QString &address) override;
    void request(double seconds, int width) override;
    // See PlayerEngine::waitForPreviews.
    static bool waitForClosed(int ms);

    struct Shared; // between this object and its thread

private:
    std::shared_ptr<Shared> m_shared;
};
