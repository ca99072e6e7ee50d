/* Plays one file or address through libmpv's software renderer, the way a program
 * without a GPU would, and says how far it got: the duration, the last frame number
 * reached, how many frames were drawn. Exits 0 only when playback reached the end of
 * the file, with frames decoded and drawn and not all black on the way. */
#include <mpv/client.h>
#include <mpv/render.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

enum { Width = 160, Height = 120, Stride = Width * 4 };

static uint8_t picture[Height * Stride] __attribute__((aligned(64)));

static int drawSoftware(mpv_render_context *render)
{
    int size[2] = {Width, Height};
    size_t stride = Stride;
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_SW_SIZE, size},      {MPV_RENDER_PARAM_SW_FORMAT, "rgb0"},
        {MPV_RENDER_PARAM_SW_STRIDE, &stride}, {MPV_RENDER_PARAM_SW_POINTER, picture},
        {MPV_RENDER_PARAM_INVALID, NULL},
    };
    return mpv_render_context_render(render, params);
}

static int anyColour(void)
{
    for (size_t i = 0; i < sizeof picture; i += 4) {
        if (picture[i] || picture[i + 1] || picture[i + 2])
            return 1;
    }
    return 0;
}

static void printProperty(mpv_handle *mpv, const char *name)
{
    char *value = mpv_get_property_string(mpv, name);
    printf("%s=%s\n", name, value ? value : "(none)");
    mpv_free(value);
}

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: mpvcheck FILE-OR-URL\n");
        return 2;
    }
    mpv_handle *mpv = mpv_create();
    if (!mpv) {
        fprintf(stderr, "mpvcheck: mpv_create failed\n");
        return 1;
    }
    /* No sound card where this runs; the picture goes to our own buffer. */
    mpv_set_option_string(mpv, "ao", "null");
    mpv_set_option_string(mpv, "vo", "libmpv");
    mpv_request_log_messages(mpv, "warn");
    int error = mpv_initialize(mpv);
    if (error < 0) {
        fprintf(stderr, "mpvcheck: mpv_initialize: %s\n", mpv_error_string(error));
        mpv_terminate_destroy(mpv);
        return 1;
    }
    mpv_render_param params[] = {
        {MPV_RENDER_PARAM_API_TYPE, MPV_RENDER_API_TYPE_SW},
        {MPV_RENDER_PARAM_INVALID, NULL},
    };
    mpv_render_context *render = NULL;
    error = mpv_render_context_create(&render, mpv, params);
    if (error < 0) {
        fprintf(stderr, "mpvcheck: mpv_render_context_create: %s\n", mpv_error_string(error));
        mpv_terminate_destroy(mpv);
        return 1;
    }
    mpv_observe_property(mpv, 0, "duration", MPV_FORMAT_DOUBLE);
    mpv_observe_property(mpv, 0, "audio-params/samplerate", MPV_FORMAT_INT64);

    const char *load[] = {"loadfile", argv[1], NULL};
    error = mpv_command(mpv, load);
    if (error < 0) {
        fprintf(stderr, "mpvcheck: loadfile: %s\n", mpv_error_string(error));
        mpv_render_context_free(render);
        mpv_terminate_destroy(mpv);
        return 1;
    }

    double duration = 0, fps = 0;
    int64_t frame = -1, sampleRate = 0;
    int drawn = 0, coloured = 0, reachedEnd = 0, ended = 0;
    while (!ended) {
        /* Without an update callback the frames are asked for here, between events:
         * a short wait keeps the video thread from stalling on an undrawn frame. */
        mpv_event *event = mpv_wait_event(mpv, 0.005);
        if (mpv_render_context_update(render) & MPV_RENDER_UPDATE_FRAME) {
            if (drawSoftware(render) >= 0) {
                ++drawn;
                coloured |= anyColour();
            }
        }
        /* Asked for, not observed: mpv sends no change event for it. The furthest
         * frame is kept, since the number falls back as the file is unloaded. */
        int64_t number = -1;
        if (mpv_get_property(mpv, "estimated-frame-number", MPV_FORMAT_INT64, &number) >= 0 &&
            number > frame)
            frame = number;
        switch (event->event_id) {
        case MPV_EVENT_LOG_MESSAGE: {
            mpv_event_log_message *message = event->data;
            fprintf(stderr, "mpv[%s] %s", message->prefix, message->text);
            break;
        }
        case MPV_EVENT_FILE_LOADED:
            printProperty(mpv, "file-format");
            printProperty(mpv, "video-codec");
            printProperty(mpv, "audio-codec-name");
            mpv_get_property(mpv, "container-fps", MPV_FORMAT_DOUBLE, &fps);
            break;
        case MPV_EVENT_PROPERTY_CHANGE: {
            mpv_event_property *property = event->data;
            if (property->format == MPV_FORMAT_DOUBLE && !strcmp(property->name, "duration"))
                duration = *(double *)property->data;
            /* Set once the sound is decoded, for the null output too. */
            else if (property->format == MPV_FORMAT_INT64 &&
                     !strcmp(property->name, "audio-params/samplerate"))
                sampleRate = *(int64_t *)property->data;
            break;
        }
        case MPV_EVENT_END_FILE: {
            mpv_event_end_file *end = event->data;
            reachedEnd = end->reason == MPV_END_FILE_REASON_EOF;
            if (end->reason == MPV_END_FILE_REASON_ERROR)
                fprintf(stderr, "mpvcheck: %s\n", mpv_error_string(end->error));
            ended = 1;
            break;
        }
        case MPV_EVENT_SHUTDOWN:
            ended = 1;
            break;
        default:
            break;
        }
    }
    printf("duration=%.3f\nfps=%.3f\nestimated-frame-number=%lld\ndrawn=%d\ncoloured=%s\n"
           "audio-samplerate=%lld\nend=%s\n",
           duration, fps, (long long)frame, drawn, coloured ? "yes" : "no", (long long)sampleRate,
           reachedEnd ? "eof" : "no");
    mpv_render_context_free(render);
    mpv_terminate_destroy(mpv);
    /* A stream cut short also ends as EOF: its last tenth must have been reached (the
     * number is read between events, so the very last frame may pass unseen). */
    int wholeFile = duration > 0 && fps > 0 && frame + 1 >= 0.9 * duration * fps;
    return reachedEnd && wholeFile && drawn > 0 && coloured && sampleRate > 0 ? 0 : 1;
}
