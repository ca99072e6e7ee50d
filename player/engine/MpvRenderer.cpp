/*
 * Connects libmpv's OpenGL rendering to the window's surface: create() gives mpv a lookup for GL
 * functions and a callback that announces new pictures, and render() draws into a given
 * framebuffer. create() must have succeeded before render() is called, since render() reaches the
 * library through the context's deleter.
 */
#include "MpvRenderer.h"

#include "MpvEngine.h"

#include <QOpenGLContext>
#include <mpv/render_gl.h>

namespace {

void *procAddress(void *, const char *name)
{
    QOpenGLContext *context = QOpenGLContext::currentContext();
    return context ? reinterpret_cast<void *>(context->getProcAddress(QByteArray(name))) : nullptr;
}

} // namespace

bool MpvRenderer::create(const MpvLibrary &mpv, mpv_handle *engine, MpvEngine *owner)
{
    mpv_opengl_init_params glInit{procAddress, nullptr};
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, const_cast<char *>(MPV_RENDER_API_TYPE_OPENGL)},
        {MPV_RENDER_PARAM_OPENGL_INIT_PARAMS, &glInit},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    mpv_render_context *made = nullptr;
    if (mpv.mpv_render_context_create(&made, engine, params) < 0)
        return false;
    // The deleter keeps a pointer to the library, so the library has to outlive this context.
    m_context = MpvRenderContext(made, MpvRenderFree{&mpv});
    // Called on mpv's render thread: only post to ours.
    mpv.mpv_render_context_set_update_callback(
        made,
        [](void *self) {
            QMetaObject::invokeMethod(static_cast<MpvEngine *>(self), &MpvEngine::frameReady,
                                      Qt::QueuedConnection);
        },
        owner);
    return true;
}

void MpvRenderer::render(int framebuffer, int width, int height)
{
    mpv_opengl_fbo fbo{framebuffer, width, height, 0};
    // OpenGL counts rows from the bottom, so mpv is told to flip the picture.
    int flipY = 1;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_OPENGL_FBO, &fbo},
        {MPV_RENDER_PARAM_FLIP_Y, &flipY},
        {MPV_RENDER_PARAM_INVALID, nullptr},
    };
    m_context.get_deleter().library->mpv_render_context_render(m_context.get(), params);
}
