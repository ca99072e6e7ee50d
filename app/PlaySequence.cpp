#include "PlaySequence.h"

#include "ListPanel.h"
#include "PlayerActions.h"
#include "TitleFilter.h"
#include "TitleListModel.h"
#include "VideoPlayer.h"

#include <QAction>
#include <QRandomGenerator>
#include <QTimer>

namespace {

// Random picks tried before the list is walked for a title not played yet: nearly
// always enough, until nearly every title has played.
constexpr int RandomTries = 32;

} // namespace

PlaySequence::PlaySequence(ListPanel *list, VideoPlayer *player, QObject *parent)
    : QObject(parent), m_list(list), m_player(player), m_playback(player->playback()),
      m_cancel(new QAction(QStringLiteral("取消自动播放"), this)), m_second(new QTimer(this)),
      m_skip(new QTimer(this))
{
    m_cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    m_cancel->setEnabled(false);
    m_second->setInterval(1000);
    // A title is skipped once the catalogue's delivery is over, not from inside it.
    m_skip->setSingleShot(true);
    m_skip->setInterval(0);

    connect(m_cancel, &QAction::triggered, this, &PlaySequence::cancel);
    connect(m_second, &QTimer::timeout, this, &PlaySequence::tick);
    connect(m_skip, &QTimer::timeout, this, &PlaySequence::skip);
    connect(m_player, &VideoPlayer::clicked, this, &PlaySequence::cancel);
    connect(m_list, &ListPanel::titleActivated, this, &PlaySequence::onActivated);
    connect(m_playback, &Playback::phaseChanged, this, &PlaySequence::onPhase);
    connect(m_playback, &Playback::playModeChanged, this, [this](Playback::PlayMode mode) {
        m_played.clear();
        if (mode == Playback::PlayMode::StopAfter)
            cancel();
        Q_EMIT changed();
    });

    // What the list shows decides what comes next.
    const TitleFilterModel *shown = m_list->shown();
    connect(shown, &QAbstractItemModel::rowsInserted, this, &PlaySequence::changed);
    connect(shown, &QAbstractItemModel::modelReset, this, &PlaySequence::changed);
    // Listed afresh, the titles have new rows: a round of 随机播放 starts again.
    connect(m_list->titles(), &QAbstractItemModel::modelReset, this, [this] {
        m_played.clear();
        m_currentRow = -1;
        m_searched = 0;
    });

    PlayerActions *actions = m_player->actions();
    using C = PlayerActions::Command;
    connect(actions->action(C::NextTitle), &QAction::triggered, this, &PlaySequence::next);
    connect(actions->action(C::PreviousTitle), &QAction::triggered, this, &PlaySequence::previous);
    connect(this, &PlaySequence::changed, actions, [this, actions] {
        actions->action(C::NextTitle)->setEnabled(canGoNext());
        actions->action(C::PreviousTitle)->setEnabled(canGoPrevious());
    });
    Q_EMIT changed();
}

void PlaySequence::setSecondMs(int ms)
{
    m_second->setInterval(ms);
}

bool PlaySequence::isCountingDown() const
{
    return m_second->isActive();
}

int PlaySequence::currentRow() const
{
    const TitleListModel *titles = m_list->titles();
    if (m_current.isNull())
        return -1;
    if (m_currentRow >= 0 && titles->rawTitleView(m_currentRow) == m_current)
        return m_currentRow;
    if (m_currentRow >= 0) {
        m_currentRow = -1;
        m_searched = 0;
    }
    // A refresh moved it, or took it away: looked for among the titles listed since.
    for (; m_searched < titles->rowCount() && m_currentRow < 0; ++m_searched)
        if (titles->rawTitleView(m_searched) == m_current)
            m_currentRow = m_searched;
    return m_currentRow;
}

int PlaySequence::following(bool forward) const
{
    const TitleFilterModel *shown = m_list->shown();
    const int count = shown->rowCount();
    if (count == 0)
        return -1;
    const bool wrap = m_playback->playMode() == Playback::PlayMode::RepeatList;
    const int current = currentRow();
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
        const int current = currentRow();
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

void PlaySequence::onActivated()
{
    cancel();
    m_pending = true;
    m_answered = false;
    m_currentRow = m_list->chosenTitleRow();
    m_current = m_list->titles()->rawTitle(m_currentRow);
    m_played.insert(m_currentRow);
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
        say({});
        break;
    case P::Failed:
        if (m_pending)
            m_skip->start();
        break;
    default:
        break;
    }
}

void PlaySequence::onAnswered()
{
    m_answered = true;
    // Refused before the engine saw it: the phase may have been Failed already.
    if (m_pending && m_playback->phase() == Playback::Phase::Failed)
        m_skip->start();
}

void PlaySequence::onLookupFinished()
{
    // Found nowhere in the catalogue any more: there is nothing to play.
    if (m_pending && !m_answered)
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
    m_cancel->setEnabled(false);
    m_player->setUpNext({}, 0);
    say({});
}

void PlaySequence::startCountdown(int shownRow)
{
    m_upNext = m_list->shown()->titleRow(shownRow);
    // The first tick shows the whole count.
    m_secondsLeft = CountdownSeconds + 1;
    m_cancel->setEnabled(true);
    m_second->start();
    tick();
}

void PlaySequence::tick()
{
    if (--m_secondsLeft <= 0) {
        const int row = m_upNext;
        cancel();
        return play(row);
    }
    const QString title =
        m_list->titles()->data(m_list->titles()->index(m_upNext), Qt::DisplayRole).toString();
    m_player->setUpNext(title, m_secondsLeft);
    say({SequenceNotice::Kind::UpNext, title, m_secondsLeft});
}

void PlaySequence::play(int titleRow)
{
    if (titleRow >= 0)
        m_list->activateTitle(titleRow);
}

void PlaySequence::next()
{
    if (const int row = following(true); row >= 0)
        play(m_list->shown()->titleRow(row));
}

void PlaySequence::previous()
{
    if (const int row = following(false); row >= 0)
        play(m_list->shown()->titleRow(row));
}

void PlaySequence::skip()
{
    // In 播放完停止 a title that fails says why and the player stays there.
    if (!m_pending || m_playback->playMode() == Playback::PlayMode::StopAfter)
        return;
    m_pending = false;
    const QString title =
        m_list->titles()->data(m_list->titles()->index(currentRow()), Qt::DisplayRole).toString();
    // Once round the list at most: a list where nothing plays ends.
    const bool again = m_playback->playMode() == Playback::PlayMode::RepeatOne;
    const int row = again ? -1 : nextInMode();
    if (row < 0 || ++m_skipped >= m_list->shown()->rowCount()) {
        m_skipped = 0;
        return say({SequenceNotice::Kind::NothingNext, title});
    }
    say({SequenceNotice::Kind::Skipped, title});
    play(m_list->shown()->titleRow(row));
}

void PlaySequence::say(const SequenceNotice &notice)
{
    m_player->statusBoard()->setSequence(notice);
}
