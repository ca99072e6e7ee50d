#pragma once

// Helpers for the tests of the player and of the window that holds it. Header-only, so
// that the player's tests need not link the catalogue.

#include "HostProcess.h"
#include "PlayerEngine.h"
#include "VideoPlayer.h"
#include "VideoSurface.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QOpenGLWindow>
#include <QSaveFile>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <functional>
#include <memory>

// The first of `parent`'s descendants of type T with that accessible name, or null.
template <typename T = QWidget> T *named(const QObject *parent, const QString &accessibleName)
{
    for (T *w : parent->findChildren<T *>())
        if (w->accessibleName() == accessibleName)
            return w;
    return nullptr;
}

// The surface the engine draws the video of `player` on (a window of its own, in the
// player's video area, drawn with OpenGL): the one in this player, whatever other
// players are about.
inline QOpenGLWindow *videoSurfaceOf(const QWidget *player)
{
    const auto *area = player->findChild<VideoSurface *>();
    return area ? qobject_cast<QOpenGLWindow *>(area->view()) : nullptr;
}

// The colour at the centre of the picture the engine drew for `player` last.
inline QColor videoCentre(const QWidget *player)
{
    QOpenGLWindow *surface = videoSurfaceOf(player);
    if (!surface)
        return {};
    const QImage frame = surface->grabFramebuffer();
    return frame.pixelColor(frame.width() / 2, frame.height() / 2);
}

inline bool isNear(const QColor &seen, const QColor &expected)
{
    // Not "near": Windows' headers make that word a macro.
    const auto within = [](int a, int b) { return qAbs(a - b) < 40; };
    return within(seen.red(), expected.red()) && within(seen.green(), expected.green()) &&
           within(seen.blue(), expected.blue());
}

// The red of the red clips, as the engine or the screen shows it.
inline bool isRed(const QColor &c)
{
    return c.red() > 200 && c.green() < 60 && c.blue() < 60;
}

// Runs ffmpeg in `directory` (quietly, never reading the terminal): false, with its
// complaint printed, when it fails.
inline bool runFfmpeg(const QStringList &arguments, const QString &directory = {})
{
    HostProcess ffmpeg;
    ffmpeg.setWorkingDirectory(directory);
    ffmpeg.start(QStringLiteral("ffmpeg"),
                 QStringList{QStringLiteral("-nostdin"), QStringLiteral("-loglevel"),
                             QStringLiteral("error"), QStringLiteral("-y")} +
                     arguments);
    if (ffmpeg.waitForFinished(120000) && ffmpeg.succeeded())
        return true;
    qWarning("ffmpeg failed: %s", ffmpeg.readAllStandardError().constData());
    return false;
}

// red1080.mp4 in `directory`: a minute of red at 1920×1080, bigger than any video area
// here even in device pixels, so that it is drawn scaled down to the area and grows
// with it.
inline bool makeRedHdClip(const QString &directory)
{
    return runFfmpeg({QStringLiteral("-f"), QStringLiteral("lavfi"), QStringLiteral("-i"),
                      QStringLiteral("color=c=0xFF0000:size=1920x1080:rate=5:duration=60"),
                      QStringLiteral("-c:v"), QStringLiteral("libx264"), QStringLiteral("-preset"),
                      QStringLiteral("ultrafast"), QStringLiteral("-pix_fmt"),
                      QStringLiteral("yuv420p"), QStringLiteral("red1080.mp4")},
                     directory);
}

// A player the size it has in the program's window, shown, its engine starting as the
// window starts it when the user reaches for a title; null if it never was shown.
inline std::unique_ptr<VideoPlayer> shownPlayer(const PlayerSettings &settings = {})
{
    auto player = std::make_unique<VideoPlayer>(nullptr, settings);
    player->resize(800, 600);
    player->show();
    if (!QTest::qWaitForWindowExposed(player.get()))
        return {};
    player->prepare();
    return player;
}

// What the players remember goes to `folder`, where each platform's player looks for
// it: $XDG_STATE_HOME on Linux, %LOCALAPPDATA% on Windows (as a user's own would be
// shared by every test run in a Wine prefix).
inline void keepStateIn(const QByteArray &folder)
{
    qputenv("XDG_STATE_HOME", folder);
    qputenv("LOCALAPPDATA", folder);
}

// What every player test does first: what the players remember goes to `state`, never
// to the user's own state; the process is made ready for the engine; `media` is where
// scripts/test generated the clips. False when `someClip` is not among them.
inline bool preparePlayerTests(const QTemporaryDir &state, QDir &media, const QString &someClip)
{
    if (!state.isValid())
        return false;
    keepStateIn(QFile::encodeName(state.path()));
    PlayerEngine::prepareProcess();
    const QString generated = qEnvironmentVariable("VORMILA_TEST_MEDIA");
    if (generated.isEmpty() || !QDir(generated).exists(someClip))
        return false;
    media = QDir(generated);
    return true;
}
constexpr const char *NoTestMedia =
    "VORMILA_TEST_MEDIA must name the generated clips: run the tests with scripts/test";

// Deletes the windows a test left behind (a failed check returns before it gets to
// its own), so that none plays on into the next test; how many there were.
inline qsizetype deleteLeftWindows()
{
    const QWidgetList left = QApplication::topLevelWidgets();
    qDeleteAll(left);
    return left.size();
}

// chapters.mkv in `directory`: 30 s of grey in three chapters, 开场, 相遇 and 告别, of
// ten seconds each.
inline bool makeChapteredClip(const QString &directory)
{
    QFile chapters(QDir(directory).filePath(QStringLiteral("chapters.txt")));
    if (!chapters.open(QIODevice::WriteOnly))
        return false;
    chapters.write(
        QStringLiteral(";FFMETADATA1\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=0\nEND=10000\ntitle=开场\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=10000\nEND=20000\ntitle=相遇\n"
                       "[CHAPTER]\nTIMEBASE=1/1000\nSTART=20000\nEND=30000\ntitle=告别\n")
            .toUtf8());
    chapters.close();
    return runFfmpeg(QStringLiteral("-f lavfi -i color=c=0x808080:size=160x120:rate=10:duration=30 "
                                    "-i chapters.txt -map 0 -map_chapters 1 -c:v libx264 -preset "
                                    "ultrafast -g 10 -pix_fmt yuv420p chapters.mkv")
                         .split(QLatin1Char(' ')),
                     directory);
}

// While it lives, the engine finds no sound device, whatever the machine has: the
// player's output is left for the engine to choose (VORMILA_AUDIO_OUTPUT unset, as a
// user has it), no sound server answers, and ALSA's default device is a card that is
// not there. appear() makes a device come: ALSA's default becomes its null plugin,
// which takes the sound and drops it, as a card would play it. For players made after
// it; the environment is as it was once it goes.
class NoSoundDevice
{
public:
    NoSoundDevice()
    {
        for (const char *name : Variables)
            m_saved.append({name, qEnvironmentVariableIsSet(name), qgetenv(name)});
        qunsetenv("VORMILA_AUDIO_OUTPUT");
        // No sound server answers: PipeWire looks for its socket in an empty folder,
        // PulseAudio for one that is not there, and JACK may not start one.
        qputenv("PIPEWIRE_RUNTIME_DIR", m_dir.path().toUtf8());
        qputenv("PULSE_SERVER",
                QByteArray("unix:") + m_dir.filePath(QStringLiteral("none")).toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        qputenv("ALSA_CONFIG_PATH", config().toUtf8());
        writeConfig("pcm.!default { type hw card 31 }\n");
    }
    ~NoSoundDevice()
    {
        for (const Saved &saved : m_saved)
            if (saved.set)
                qputenv(saved.name, saved.value);
            else
                qunsetenv(saved.name);
    }
    NoSoundDevice(const NoSoundDevice &) = delete;
    NoSoundDevice &operator=(const NoSoundDevice &) = delete;

    bool isValid() const { return m_dir.isValid() && m_written; }
    // Whether appear() can make a device appear: it speaks to ALSA, the engine's sound
    // on Linux; elsewhere (Windows' WASAPI) a machine without a card stays without one.
    static bool canAppear() { return QSysInfo::kernelType() == QLatin1String("linux"); }
    // ALSA reads its configuration again when the file is another: the next device
    // opened is this one.
    void appear() { writeConfig("pcm.!default { type null }\n"); }

private:
    static constexpr const char *Variables[] = {"VORMILA_AUDIO_OUTPUT", "PIPEWIRE_RUNTIME_DIR",
                                                "PULSE_SERVER", "JACK_NO_START_SERVER",
                                                "ALSA_CONFIG_PATH"};
    struct Saved
    {
        const char *name;
        bool set;
        QByteArray value;
    };
    QString config() const { return m_dir.filePath(QStringLiteral("alsa.conf")); }
    void writeConfig(const char *text)
    {
        // Written beside and renamed over: a new file, which ALSA tells from the old
        // one even within the same second.
        QSaveFile file(config());
        m_written = file.open(QIODevice::WriteOnly) && file.write(text) > 0 && file.commit();
    }

    QTemporaryDir m_dir;
    QList<Saved> m_saved;
    bool m_written = false;
};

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
