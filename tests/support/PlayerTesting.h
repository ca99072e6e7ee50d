#pragma once

// Helpers for the tests of the player and of the window that holds it. Header-only, so
// that the player's tests need not link the catalogue.

#include "MpvView.h"
#include "VideoSurface.h"

#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>

// The first of `parent`'s descendants of type T with that accessible name, or null.
template <typename T = QWidget> T *named(const QObject *parent, const QString &accessibleName)
{
    for (T *w : parent->findChildren<T *>())
        if (w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

// The surface the engine draws the video of `player` on (a window of its own, in the
// player's video area): the one in this player, whatever other players are about.
inline MpvView *videoSurfaceOf(const QWidget *player)
{
    const auto *area = player->findChild<VideoSurface *>();
    return area ? area->view() : nullptr;
}

// The colour at the centre of the picture the engine drew for `player` last.
inline QColor videoCentre(const QWidget *player)
{
    MpvView *surface = videoSurfaceOf(player);
    if (!surface)
        return {};
    const QImage frame = surface->grabFramebuffer();
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

inline bool isNear(const QColor &seen, const QColor &expected)
{
    const auto near = [](int a, int b) { return qAbs(a - b) < 40; };
    return near(seen.red(), expected.red()) && near(seen.green(), expected.green()) &&
           near(seen.blue(), expected.blue());
}

// Runs ffmpeg in `directory` (quietly, never reading the terminal): false, with its
// complaint printed, when it fails.
inline bool runFfmpeg(const QStringList &arguments, const QString &directory = {})
{
    QProcess ffmpeg;
    ffmpeg.setWorkingDirectory(directory);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    if (ffmpeg.waitForFinished(120000) && ffmpeg.exitStatus() == QProcess::NormalExit &&
        ffmpeg.exitCode() == 0)
        return true;
    qWarning("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
    return false;
}

// Opens a menu by `open`, hands it to `read` once it is up, and closes it. A menu runs
// an event loop of its own: it is read from inside that loop. False when no menu came.
inline bool readMenu(const std::function<void()> &open, const std::function<void(QMenu &)> &read)
{
    bool seen = false;
    QTimer reader;
    QObject::connect(&reader, &QTimer::timeout, [&] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            seen = true;
            read(*menu);
            menu->close();
        }
    });
    reader.start(20);
    open();
    return QTest::qWaitFor([&] { return seen; }, 5000);
}
