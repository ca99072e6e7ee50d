#include "PlayerMenu.h"

#include "Playback.h"
#include "PlayerActions.h"
#include "PlayerLimits.h"
#include "QualityController.h"

#include <QActionGroup>
#include <QMenu>

namespace {

// A submenu of choices, the current one checked; disabled when there is none.
template <typename Value, typename Choose>
QMenu *addChoices(QMenu &menu, const QString &title, const QList<QPair<Value, QString>> &choices,
                  Value current, Choose choose)
{
    QMenu *submenu = menu.addMenu(title);
    auto *group = new QActionGroup(submenu);
    for (const auto &[value, name] : choices) {
        QAction *action = submenu->addAction(name, [choose, value = value] { choose(value); });
        action->setCheckable(true);
        action->setChecked(qFuzzyCompare(1.0 + value, 1.0 + current));
        group->addAction(action);
    }
    submenu->setEnabled(!choices.isEmpty());
    return submenu;
}

QString trackName(const MediaTrack &track, const QString &kind)
{
    QString name =
        track.title.isEmpty() ? QStringLiteral("%1 %2").arg(kind).arg(track.id) : track.title;
    if (!track.language.isEmpty())
        name += QStringLiteral(" [%1]").arg(track.language);
    return name;
}

QList<QPair<int, QString>> tracksOf(const Playback &playback, MediaTrack::Kind kind,
                                    const QString &word)
{
    QList<QPair<int, QString>> tracks;
    for (const MediaTrack &track : playback.tracks())
        if (track.kind == kind)
            tracks.append({track.id, trackName(track, word)});
    return tracks;
}

// 清晰度: 自动 (with the rendition it plays now), then each rendition by its height and
// bit rate; one of a height, as the choice is remembered by height.
QList<QPair<int, QString>> qualitiesOf(const QualityController &quality)
{
    QList<QPair<int, QString>> choices;
    const QList<QualityController::Rendition> renditions = quality.renditions();
    if (renditions.isEmpty())
        return choices;
    const int playing = quality.current();
    choices.append({0, playing >= 0 && quality.isAutomatic()
                           ? QStringLiteral("自动（%1p）").arg(renditions.at(playing).size.height())
                           : QStringLiteral("自动")});
    QList<int> heights;
    for (const QualityController::Rendition &rendition : renditions) {
        const int height = rendition.size.height();
        if (heights.contains(height))
            continue;
        heights.append(height);
        QString name = QStringLiteral("%1p").arg(height);
        if (rendition.bitrate > 0)
            name += QStringLiteral(" · %1 Mbit/s")
                        .arg(static_cast<double>(rendition.bitrate) / 1e6, 0, 'f', 1);
        choices.append({height, name});
    }
    return choices;
}

} // namespace

void showPlayerMenu(Playback *playback, PlayerActions *actions, QWidget *parent,
                    const QPoint &globalPos)
{
    using C = PlayerActions::Command;
    QMenu menu(parent);
    menu.addAction(actions->action(C::PlayPause));
    menu.addAction(actions->action(C::Stop));
    menu.addAction(actions->action(C::PreviousTitle));
    menu.addAction(actions->action(C::NextTitle));
    QMenu *modes = menu.addMenu(QStringLiteral("播放模式"));
    for (const PlayModeEntry &entry : PlayModes)
        modes->addAction(actions->playModeAction(entry.mode));
    menu.addSeparator();
    menu.addAction(actions->action(C::FullScreen));
    menu.addAction(actions->action(C::Mute));
    menu.addAction(actions->action(C::Screenshot));
    menu.addAction(actions->action(C::Info));
    menu.addSeparator();
    // What the engine lists and plays now.
    QualityController *quality = playback->quality();
    addChoices(menu, QStringLiteral("清晰度"), qualitiesOf(*quality), quality->choice(),
               [quality](int height) { quality->choose(height); });
    addChoices(menu, QStringLiteral("音轨"),
               tracksOf(*playback, MediaTrack::Kind::Audio, QStringLiteral("音轨")),
               playback->audioTrack(), [playback](int id) { playback->setAudioTrack(id); });
    auto subtitles = tracksOf(*playback, MediaTrack::Kind::Subtitle, QStringLiteral("字幕"));
    if (!subtitles.isEmpty())
        subtitles.prepend({0, QStringLiteral("关闭")});
    addChoices(menu, QStringLiteral("字幕"), subtitles, playback->subtitleTrack(),
               [playback](int id) { playback->setSubtitleTrack(id); });
    QList<QPair<double, QString>> speeds;
    for (const double speed :
         {PlayerLimits::MinimumSpeed, 0.75, 1.0, 1.25, 1.5, PlayerLimits::MaximumSpeed})
        speeds.append({speed, QString::number(speed) + QStringLiteral("×")});
    addChoices(menu, QStringLiteral("播放速度"), speeds, playback->speed(),
               [playback](double speed) { playback->setSpeed(speed); });
    QList<QPair<int, QString>> chapters;
    for (int i = 0; i < playback->chapters().size(); ++i) {
        const MediaChapter &chapter = playback->chapters().at(i);
        chapters.append(
            {i, chapter.title.isEmpty() ? QStringLiteral("章节 %1").arg(i + 1) : chapter.title});
    }
    QMenu *chapterMenu = addChoices(menu, QStringLiteral("章节"), chapters, playback->chapter(),
                                    [playback](int index) { playback->setChapter(index); });
    if (!chapters.isEmpty()) {
        chapterMenu->addSeparator();
        chapterMenu->addAction(actions->action(C::PreviousChapter));
        chapterMenu->addAction(actions->action(C::NextChapter));
    }
    menu.exec(globalPos);
}
