#pragma once

#include <QString>
#include <memory>
#include <mpv/client.h>
#include <mpv/render_gl.h>

// Every libmpv function the player calls (and bench_mpv, its floor). The program does not
// link libmpv: linking it had the dynamic loader map and relocate some 190 more libraries
// before main(), most of the time the window took to appear. The library is loaded at
// run time, once the window is on screen, and called through this table. A function
// called directly instead fails to link: add it to the list.
#define VORMILA_MPV_FUNCTIONS(X)                                                                   \
    X(mpv_client_api_version)                                                                      \
    X(mpv_error_string)                                                                            \
    X(mpv_create)                                                                                  \
    X(mpv_set_option_string)                                                                       \
    X(mpv_initialize)                                                                              \
    X(mpv_terminate_destroy)                                                                       \
    X(mpv_set_wakeup_callback)                                                                     \
    X(mpv_wait_event)                                                                              \
    X(mpv_observe_property)                                                                        \
    X(mpv_unobserve_property)                                                                      \
    X(mpv_request_log_messages)                                                                    \
    X(mpv_wakeup)                                                                                  \
    X(mpv_command_node)                                                                            \
    X(mpv_command_node_async)                                                                      \
    X(mpv_free_node_contents)                                                                      \
    X(mpv_get_property)                                                                            \
    X(mpv_set_property)                                                                            \
    X(mpv_set_property_async)                                                                      \
    X(mpv_command_async)                                                                           \
    X(mpv_render_context_create)                                                                   \
    X(mpv_render_context_set_update_callback)                                                      \
    X(mpv_render_context_render)                                                                   \
    X(mpv_render_context_update)                                                                   \
    X(mpv_render_context_free)

struct MpvLibrary
{
#define VORMILA_MPV_POINTER(name) decltype(&::name) name = nullptr;
    VORMILA_MPV_FUNCTIONS(VORMILA_MPV_POINTER)
#undef VORMILA_MPV_POINTER

    // Loads the library and looks up every function in the list. The library is the
    // platform's (EngineLibrary.h), or the one `name` names (a path or a file name) when
    // not empty. False,
    // with the reason, when it cannot be loaded, lacks a function, or speaks another
    // major version of the client API than the headers the player was built with.
    // Safe on any thread; the library stays loaded for the life of the process.
    bool load(const QString &name, QString *error);
};

// The library's handles, each released through the table that made it, on every path.
// The table must outlive its handles: whoever holds both declares the table first.
struct MpvDestroy
{
    const MpvLibrary *library = nullptr;
    void operator()(mpv_handle *engine) const noexcept { library->mpv_terminate_destroy(engine); }
};
using MpvHandle = std::unique_ptr<mpv_handle, MpvDestroy>;

// A renderer must be freed before its engine is destroyed, with the OpenGL context it
// was made in current.
struct MpvRenderFree
{
    const MpvLibrary *library = nullptr;
    void operator()(mpv_render_context *renderer) const noexcept
    {
        library->mpv_render_context_free(renderer);
    }
};
using MpvRenderContext = std::unique_ptr<mpv_render_context, MpvRenderFree>;

// What the library allocated inside a node it filled in (a command's result).
struct MpvNodeFree
{
    const MpvLibrary *library = nullptr;
    void operator()(mpv_node *node) const noexcept { library->mpv_free_node_contents(node); }
};
using MpvNodeContents = std::unique_ptr<mpv_node, MpvNodeFree>;
