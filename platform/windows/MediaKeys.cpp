#include "MediaControls.h"
#include "PlaySequence.h"
#include "Playback.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QPointer>
#include <QShortcut>
#include <QWidget>
#include <windows.h>

namespace {

enum class MediaKey { PlayPause, Play, Pause, Stop, Next, Previous };

// The keyboard's media keys, wherever the focus is. Each key is taken for this player
// as a hot key, as long as it runs; a key another program holds already reaches the
// player only while its window is active, as the key Qt makes of it.
class MediaKeys : public MediaControls, public QAbstractNativeEventFilter
{
public:
    MediaKeys(QWidget *window, Playback *playback, PlaySequence *sequence);
    ~MediaKeys() override;

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *result) override;

private:
    void press(MediaKey key);

    Playback *m_playback;
    QPointer<PlaySequence> m_sequence;
    QList<int> m_hotKeys;
};

constexpr struct
{
    UINT virtualKey;
    Qt::Key qtKey;
    MediaKey key;
} Keys[] = {
    {VK_MEDIA_PLAY_PAUSE, Qt::Key_MediaTogglePlayPause, MediaKey::PlayPause},
    {VK_MEDIA_STOP, Qt::Key_MediaStop, MediaKey::Stop},
    {VK_MEDIA_NEXT_TRACK, Qt::Key_MediaNext, MediaKey::Next},
    {VK_MEDIA_PREV_TRACK, Qt::Key_MediaPrevious, MediaKey::Previous},
};

// Ids of the program's own hot keys (0 to 0xBFFF are the program's to choose).
constexpr int FirstHotKey = 0x5600;

MediaKeys::MediaKeys(QWidget *window, Playback *playback, PlaySequence *sequence)
    : MediaControls(window), m_playback(playback), m_sequence(sequence)
{
    // Without a window: the hot keys come to the thread's queue, where Qt's event
    // dispatcher hands every message to the native event filters first.
    for (const auto &key : Keys) {
        const int id = FirstHotKey + int(&key - Keys);
        if (RegisterHotKey(nullptr, id, MOD_NOREPEAT, key.virtualKey))
            m_hotKeys.append(id);
        // Also a shortcut of the application's, for the key as Qt sees it when the hot
        // key is another program's: it then comes to the active window alone.
        auto *shortcut = new QShortcut(QKeySequence(key.qtKey), window);
        shortcut->setContext(Qt::ApplicationShortcut);
        connect(shortcut, &QShortcut::activated, this, [this, which = key.key] { press(which); });
    }
    auto *play = new QShortcut(QKeySequence(Qt::Key_MediaPlay), window);
    play->setContext(Qt::ApplicationShortcut);
    connect(play, &QShortcut::activated, this, [this] { press(MediaKey::Play); });
    auto *pause = new QShortcut(QKeySequence(Qt::Key_MediaPause), window);
    pause->setContext(Qt::ApplicationShortcut);
    connect(pause, &QShortcut::activated, this, [this] { press(MediaKey::Pause); });
    QCoreApplication::instance()->installNativeEventFilter(this);
}

MediaKeys::~MediaKeys()
{
    QCoreApplication::instance()->removeNativeEventFilter(this);
    for (int id : m_hotKeys)
        UnregisterHotKey(nullptr, id);
}

bool MediaKeys::nativeEventFilter(const QByteArray &, void *message, qintptr *)
{
    const MSG *msg = static_cast<const MSG *>(message);
    if (msg->message != WM_HOTKEY || msg->hwnd != nullptr)
        return false;
    // The key is in the high word of lParam, whichever id it was registered under.
    const UINT virtualKey = HIWORD(msg->lParam);
    for (const auto &key : Keys)
        if (key.virtualKey == virtualKey) {
            press(key.key);
            return true;
        }
    return false;
}

void MediaKeys::press(MediaKey key)
{
    switch (key) {
    case MediaKey::PlayPause:
        m_playback->togglePause();
        break;
    case MediaKey::Play:
        m_playback->play();
        break;
    case MediaKey::Pause:
        m_playback->pause();
        break;
    case MediaKey::Stop:
        m_playback->stop();
        break;
    case MediaKey::Next:
        if (m_sequence)
            m_sequence->next();
        break;
    case MediaKey::Previous:
        if (m_sequence)
            m_sequence->previous();
        break;
    }
}

} // namespace

MediaControls *MediaControls::create(QWidget *window, Playback *playback, QAction *,
                                     PlaySequence *sequence)
{
    return new MediaKeys(window, playback, sequence);
}
