#pragma once

#include "MpvLibrary.h"

class MpvEngine;

// The engine's renderer, through mpv's render API: made, used and freed on the window's
// thread with the surface's OpenGL context current. It must be freed before the engine
// it was made for is destroyed.
class MpvRenderer
{
public:
    // Makes it for `engine`; each new picture is told by the owner's frameReady(),
    // posted to its thread. False when it cannot be made.
    bool create(const MpvLibrary &mpv, mpv_handle *engine, MpvEngine *owner);
    bool exists() const { return bool(m_context); }
    // Draws the picture into `framebuffer`, of `width` by `height` device pixels.
    void render(int framebuffer, int width, int height);
    void free() { m_context.reset(); }

private:
    MpvRenderContext m_context;
};
