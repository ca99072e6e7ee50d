#include "QualityController.h"

#include "ResumeKeeper.h"

#include <QTimer>
#include <algorithm>

QualityController::QualityController(PlayerEngine *engine, ResumeKeeper *keeper, QObject *parent)
    : QObject(parent), m_engine(engine), m_keeper(keeper), m_tick(new QTimer(this))
{
    m_choice = keeper->quality();
    m_tick->setInterval(m_tuning.tickMs);
    connect(m_tick, &QTimer::timeout, this, &QualityController::tick);
    connect(engine, &PlayerEngine::tracksChanged, this, &QualityController::onTracks);
    connect(engine, &PlayerEngine::renditionFailed, this, [this](int number) {
        if (m_failed.contains(number))
            return;
        m_failed.insert(number);
        const int playing = current();
        if (playing < 0 || m_renditions.at(playing).number != number)
            return;
        // Another, the nearest below first, whatever the choice: this one cannot play.
        for (int i = playing + 1; i < m_renditions.size(); ++i)
            if (!m_failed.contains(m_renditions.at(i).number))
                return select(i);
        for (int i = playing - 1; i >= 0; --i)
            if (!m_failed.contains(m_renditions.at(i).number))
                return select(i);
    });
}

void QualityController::setTuning(const Tuning &tuning)
{
    m_tuning = tuning;
    m_tick->setInterval(tuning.tickMs);
}

int QualityController::current() const
{
    for (const MediaTrack &track : m_tracks)
        if (track.kind == MediaTrack::Kind::Video && track.selected)
            for (int i = 0; i < m_renditions.size(); ++i)
                if (m_renditions.at(i).videoId == track.id)
                    return i;
    return -1;
}

void QualityController::newTitle()
{
    m_failed.clear();
    m_switches = 0;
    m_asked = -1;
    m_fast = m_slow = 0;
    m_holding.invalidate();
    m_sinceSwitch.invalidate();
    m_waited = 0;
    m_samples = 0;
}

void QualityController::follow(bool open, bool waiting)
{
    m_open = open;
    m_waiting = waiting;
    followPhase();
}

void QualityController::onTracks(const QList<MediaTrack> &tracks)
{
    m_tracks = tracks;
    // A rendition's sound is the audio track of the same number, when it has one.
    QList<Rendition> renditions;
    for (const MediaTrack &track : tracks) {
        if (!isRendition(track))
            continue;
        Rendition rendition{track.id, 0, track.rendition, track.size, track.bitrate};
        for (const MediaTrack &audio : tracks)
            if (audio.kind == MediaTrack::Kind::Audio && audio.rendition == track.rendition)
                rendition.audioId = audio.id;
        renditions.append(rendition);
    }
    // Without bit rates in the playlist, the larger picture is the better.
    std::stable_sort(renditions.begin(), renditions.end(), [](const auto &a, const auto &b) {
        if (a.bitrate != b.bitrate)
            return a.bitrate > b.bitrate;
        return a.size.height() > b.size.height();
    });
    if (renditions.size() < 2)
        renditions.clear();
    const bool fresh = renditions.size() != m_renditions.size() ||
                       !std::equal(renditions.cbegin(), renditions.cend(), m_renditions.cbegin(),
                                   [](const auto &a, const auto &b) {
                                       return a.videoId == b.videoId && a.number == b.number;
                                   });
    m_renditions = renditions;
    if (m_asked >= 0 && current() == m_asked)
        m_asked = -1;
    if (fresh)
        applyChoice();
    followPhase();
    Q_EMIT changed();
}

void QualityController::choose(int height)
{
    height = qMax(0, height);
    m_keeper->setQuality(height);
    if (height == m_choice)
        return;
    m_choice = height;
    m_holding.invalidate();
    applyChoice();
    followPhase();
    Q_EMIT changed();
}

void QualityController::applyChoice()
{
    if (m_renditions.isEmpty() || m_choice == 0)
        return;
    // The chosen height, or the nearest below; the lowest when all are higher.
    int index = static_cast<int>(m_renditions.size()) - 1;
    int bestHeight = -1;
    for (int i = 0; i < m_renditions.size(); ++i) {
        const int height = m_renditions.at(i).size.height();
        if (height <= m_choice && height > bestHeight &&
            !m_failed.contains(m_renditions.at(i).number)) {
            bestHeight = height;
            index = i;
        }
    }
    if (index != current())
        select(index);
}

void QualityController::followPhase()
{
    if (m_open && m_choice == 0 && !m_renditions.isEmpty()) {
        if (!m_tick->isActive())
            m_tick->start();
    } else {
        m_tick->stop();
    }
}

bool QualityController::allowed(int index) const
{
    const Rendition &rendition = m_renditions.at(index);
    return !m_failed.contains(rendition.number) && (m_cap == 0 || rendition.bitrate <= m_cap);
}

int QualityController::bestUnder(double bitsPerSecond) const
{
    int lowest = -1;
    for (int i = 0; i < m_renditions.size(); ++i) {
        if (!allowed(i))
            continue;
        if (static_cast<double>(m_renditions.at(i).bitrate) <= bitsPerSecond)
            return i;
        lowest = i;
    }
    if (lowest >= 0)
        return lowest;
    // Nothing under the cap: the lowest that can play.
    for (int i = static_cast<int>(m_renditions.size()) - 1; i >= 0; --i)
        if (!m_failed.contains(m_renditions.at(i).number))
            return i;
    return -1;
}

void QualityController::select(int index)
{
    if (index < 0 || index >= m_renditions.size() || index == current())
        return;
    const Rendition &rendition = m_renditions.at(index);
    m_asked = index;
    ++m_switches;
    m_sinceSwitch.start();
    m_holding.invalidate();
    m_engine->selectRendition(rendition.videoId, rendition.audioId);
    Q_EMIT changed();
}

void QualityController::tick()
{
    const int playing = m_asked >= 0 ? m_asked : current();
    if (m_choice != 0 || playing < 0)
        return;
    const CacheState cache = m_engine->cache();
    const double rate = static_cast<double>(cache.bytesPerSecond) * 8;
    if (rate > 0) {
        m_fast = m_fast > 0 ? 0.5 * m_fast + 0.5 * rate : rate;
        m_slow = m_slow > 0 ? 0.8 * m_slow + 0.2 * rate : rate;
        ++m_samples;
    }
    // A switch refills the cache from where the title is: that wait is the switch's.
    if (m_sinceSwitch.isValid() && m_sinceSwitch.elapsed() < m_tuning.settleMs)
        return;
    m_asked = -1;

    const auto bitrate = [this](int i) { return static_cast<double>(m_renditions.at(i).bitrate); };
    const bool waiting = m_waiting;
    m_waited = waiting ? m_waited + 1 : 0;
    const bool known = bitrate(playing) > 0;
    // The first seconds' rate includes the opening: a few samples first.
    const bool slower = known && m_samples >= 3 && m_fast < bitrate(playing);
    // The film waits for data the link is too slow for (a wait after a seek on a fast
    // link is no reason), or the cache runs low on a link slower than the rendition.
    // Without bit rates to compare, a wait of a few ticks is the only sign.
    if ((waiting && slower) || (slower && cache.seconds < m_tuning.lowSeconds)) {
        if (const int target = bestUnder(m_fast * m_tuning.downShare); target > playing)
            return select(target);
    }
    if (!known && m_waited >= 3 && playing + 1 < m_renditions.size())
        return select(playing + 1);
    // Up, one rendition, once the link has carried it with margin all through the hold.
    int next = -1;
    for (int i = playing - 1; i >= 0 && next < 0; --i)
        if (allowed(i))
            next = i;
    // Nothing coming in with plenty cached: the engine has all it wants for now (up to
    // the title's end, or its cache's size); the link is judged by what it last carried.
    const bool resting = rate == 0 && cache.seconds >= 2 * m_tuning.lowSeconds;
    const double sure = qMin(m_fast, m_slow);
    const bool carries = next >= 0 && !waiting && (rate > 0 || resting) &&
                         (bitrate(next) > 0 ? sure >= bitrate(next) * m_tuning.upMargin
                                            : cache.seconds >= 2 * m_tuning.lowSeconds);
    if (!carries) {
        m_holding.invalidate();
        return;
    }
    if (!m_holding.isValid())
        m_holding.start();
    else if (m_holding.elapsed() >= m_tuning.holdMs)
        select(next);
}
