#pragma once

#include "MpvLibrary.h"

#include <QImage>

// The engine's structured values (mpv_node), as the screenshot command is asked and
// answered: shared by the engine, which saves the frame shown, and the preview's,
// which shows the frame at a time.

// A value of a node map, or null.
inline const mpv_node *valueOf(const mpv_node &map, const char *key)
{
    if (map.format != MPV_FORMAT_NODE_MAP)
        return nullptr;
    for (int i = 0; i < map.u.list->num; ++i)
        if (qstrcmp(map.u.list->keys[i], key) == 0)
            return &map.u.list->values[i];
    return nullptr;
}

// "screenshot-raw video": the frame shown, at the video's own size, without subtitles
// or anything drawn over it, as a node the command functions take.
class ScreenshotCommand
{
public:
    ScreenshotCommand()
    {
        m_command.format = MPV_FORMAT_NODE_ARRAY;
        m_command.u.list = &m_list;
    }
    ScreenshotCommand(const ScreenshotCommand &) = delete;
    ScreenshotCommand &operator=(const ScreenshotCommand &) = delete;
    mpv_node *node() { return &m_command; }

private:
    mpv_node m_words[2] = {{{const_cast<char *>("screenshot-raw")}, MPV_FORMAT_STRING},
                           {{const_cast<char *>("video")}, MPV_FORMAT_STRING}};
    mpv_node_list m_list{2, m_words, nullptr};
    mpv_node m_command{};
};

// The picture the screenshot command answers with, copied out of the engine's memory;
// null when it is not the 32-bit picture asked for.
inline QImage pictureOf(const mpv_node &result)
{
    const mpv_node *w = valueOf(result, "w"), *h = valueOf(result, "h"),
                   *stride = valueOf(result, "stride"), *format = valueOf(result, "format"),
                   *data = valueOf(result, "data");
    if (!w || !h || !stride || !format || !data || w->format != MPV_FORMAT_INT64 ||
        h->format != MPV_FORMAT_INT64 || stride->format != MPV_FORMAT_INT64 ||
        format->format != MPV_FORMAT_STRING || data->format != MPV_FORMAT_BYTE_ARRAY ||
        qstrcmp(format->u.string, "bgr0") != 0)
        return {};
    const qint64 width = w->u.int64, height = h->u.int64, bytesPerLine = stride->u.int64;
    if (width <= 0 || height <= 0 || bytesPerLine < width * 4 ||
        static_cast<qint64>(data->u.ba->size) < bytesPerLine * height)
        return {};
    // bgr0 is, byte for byte, what Qt calls RGB32 on a little-endian machine.
    return QImage(static_cast<const uchar *>(data->u.ba->data), static_cast<int>(width),
                  static_cast<int>(height), static_cast<qsizetype>(bytesPerLine),
                  QImage::Format_RGB32)
        .copy();
}
