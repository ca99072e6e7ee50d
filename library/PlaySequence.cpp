#include "PlaySequence.h"

#include "ListPanel.h"
#include "TitleFilter.h"
#include "TitleListModel.h"

#include <QRandomGenerator>
#include <QTimer>

namespace {

// Random picks tried before the list is walked for a title not played yet: nearly
// always enough, until nearly every title has played.
constexpr int RandomTries = 32;

} // namespace

PlaySequence::PlaySequence(const ListPanel *list, const Playback *playback, QObject *parent)
    : QObject(parent), m_list(list), m_playback(playback), m_second(new QTimer(this)),
      m_skip(new QTimer(this))
{
    m_second->setInterval(1000);
    // A title is skipped once the catalogue's delivery is over, not from inside it.
    m_skip->setSingleShot(true);
    m_skip->setInterval(0);
    connect(m_second, &QTimer::timeout, this, &PlaySequence::tick);
    connect(m_skip, &QTimer::timeout, this, &PlaySequence::skip);
}

void PlaySequence::setSecondMs(int ms)
{
    m_second->setInterval(ms);
}

bool PlaySequence::isCountingDown() const
{
    return m_second->isActive();
}

QString PlaySequence::titleName(int titleRow) const
{
    const TitleListModel *titles = m_list->titles();
    return titles->data(titles->index(titleRow), Qt::DisplayRole).toString();
}

void PlaySequence::onPlayModeChanged(Playback::PlayMode mode)
{
    m_played.clear();
    if (mode == Playback::PlayMode::StopAfter)
        cancel();
    Q_EMIT changed();
}

void PlaySequence::onListed()
{
    // Listed afresh, the titles have new rows: a round of 随机播放 starts again.
    m_played.clear();
}

int PlaySequence::following(bool forward) const
{
    const TitleFilterModel *shown = m_list->shown();
    const int count = shown->rowCount();
    if (count == 0)
        return -1;
    const bool wrap = m_playback->playMode() == Playback::PlayMode::RepeatList;
    const int current = m_list->currentTitleRow();
    const int at = current >= 0 ? shown->rowOfTitle(current) : -1;
    int row;
    if (at >= 0) {
        row = at + (forward ? 1 : -1);
    } else {
        // Not shown (the search hides it): from where it would be.
        const int from = shown->rowFrom(current + (forward ? 1 : 0));
        row = forward ? from : (from < 0 ? count : from) - 1;
        if (current < 0 && !forward)
            row = -1;
    }
    if (row < 0 || row >= count)
        row = wrap ? (forward ? 0 : count - 1) : -1;
    // In a loop of one title, the title after it is itself: there is no other.
    return row == at ? -1 : row;
}

int PlaySequence::unplayed() const
{
    const TitleFilterModel *shown = m_list->shown();
    const int count = shown->rowCount();
    if (count == 0)
        return -1;
    QRandomGenerator *random = QRandomGenerator::global();
    for (int i = 0; i < RandomTries; ++i) {
        const int row = static_cast<int>(random->bounded(count));
        if (!m_played.contains(shown->titleRow(row)))
            return row;
    }
    const int start = static_cast<int>(random->bounded(count));
    for (int i = 0; i < count; ++i) {
        const int row = (start + i) % count;
        if (!m_played.contains(shown->titleRow(row)))
            return row;
    }
    return -1;
}

int PlaySequence::nextInMode() const
{
    using M = Playback::PlayMode;
    switch (m_playback->playMode()) {
    case M::StopAfter:
        return -1;
    case M::RepeatOne: {
        const int current = m_list->currentTitleRow();
        return current < 0 ? -1 : m_list->shown()->rowOfTitle(current);
    }
    case M::Sequential:
    case M::RepeatList:
        return following(true);
    case M::Shuffle:
        return unplayed();
    }
    return -1;
}

void PlaySequence::onTitleActivated()
{
    cancel();
    m_pending = true;
    m_played.insert(m_list->currentTitleRow());
    Q_EMIT changed();
}

void PlaySequence::onPhase(Playback::Phase phase)
{
    using P = Playback::Phase;
    if (phase != P::Ended)
        cancel();
    switch (phase) {
    case P::Ended:
        if (const int row = nextInMode(); row >= 0)
            startCountdown(row);
        break;
    case P::Playing:
        // It plays: the sequence's word on the titles skipped before has been said.
        m_pending = false;
        m_skipped = 0;
        Q_EMIT noticeChanged({});
        break;
    case P::Failed:
        if (m_pending)
            m_skip->start();
        break;
    default:
        break;
    }
}

void PlaySequence::lookupFinished(bool found)
{
    // Found nowhere in the catalogue any more, there is nothing to play; refused before
    // the engine saw it, the phase may have been Failed already, with no change to tell.
    if (m_pending && (!found || m_playback->phase() == Playback::Phase::Failed))
        m_skip->start();
}

void PlaySequence::stop()
{
    cancel();
    m_skip->stop();
    m_pending = false;
    m_skipped = 0;
}

void PlaySequence::cancel()
{
    if (m_upNext < 0)
        return;
    m_upNext = -1;
    m_second->stop();
    Q_EMIT countingDownChanged(false);
    Q_EMIT upNextChanged({}, 0);
    Q_EMIT noticeChanged({});
}

void PlaySequence::startCountdown(int shownRow)
{
    m_upNext = m_list->shown()->titleRow(shownRow);
    // The first tick shows the whole count.
    m_secondsLeft = CountdownSeconds + 1;
    m_second->start();
    Q_EMIT countingDownChanged(true);
    tick();
}

void PlaySequence::tick()
{
    if (--m_secondsLeft <= 0) {
        const int row = m_upNext;
        cancel();
        return Q_EMIT playRequested(row);
    }
    const QString title = titleName(m_upNext);
    Q_EMIT upNextChanged(title, m_secondsLeft);
    Q_EMIT noticeChanged({SequenceNotice::Kind::UpNext, title, m_secondsLeft});
}

void PlaySequence::next()
{
    if (const int row = following(true); row >= 0)
        Q_EMIT playRequested(m_list->shown()->titleRow(row));
}

void PlaySequence::previous()
{
    if (const int row = following(false); row >= 0)
        Q_EMIT playRequested(m_list->shown()->titleRow(row));
}

void PlaySequence::skip()
{
    // In 播放完停止 a title that fails says why and the player stays there.
    if (!m_pending || m_playback->playMode() == Playback::PlayMode::StopAfter)
        return;
    m_pending = false;
    const QString title = titleName(m_list->currentTitleRow());
    // Once round the list at most: a list where nothing plays ends.
    const bool again = m_playback->playMode() == Playback::PlayMode::RepeatOne;
    const int row = again ? -1 : nextInMode();
    if (row < 0 || ++m_skipped >= m_list->shown()->rowCount()) {
        m_skipped = 0;
        return Q_EMIT noticeChanged({SequenceNotice::Kind::NothingNext, title});
    }
    Q_EMIT noticeChanged({SequenceNotice::Kind::Skipped, title});
    Q_EMIT playRequested(m_list->shown()->titleRow(row));
}
