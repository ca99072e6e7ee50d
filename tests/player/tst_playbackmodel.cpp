// Playback's rules, driven by an engine that plays nothing (FakeEngine): which
// addresses reach the engine, the phases and failures, how a title ends, where titles
// go on from, the sound, chapters and speed. No display and no engine library: the
// end-to-end side, with real media, is tst_playback.

#include "FakeEngine.h"
#include "FilePrivacy.h"
#include "Playback.h"
#include "PlayerActions.h"
#include "PlayerMemory.h"
#include "QualityController.h"
#include "ResumeKeeper.h"

#include <QAction>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

using Phase = Playback::Phase;
using Cause = Playback::FailureCause;
using EndReason = PlayerEngine::EndReason;

namespace {

const QString Clip = QStringLiteral("http://127.0.0.1/clip.mp4");

// A playback over a fake engine, remembering in `memory`; what it remembered is on disk
// once it is gone.
struct Rig
{
    explicit Rig(const QString &memory)
        : keeper(memory), engine(new FakeEngine), playback(engine, nullptr, &keeper)
    {}
    ResumeKeeper keeper;
    FakeEngine *engine; // the playback's
    Playback playback;
};

// Tracks as quality_data() spells them: KIND ID/HEIGHT/KBIT/RENDITION, * for the ones
// playing.
QList<MediaTrack> tracksOf(const QString &specs)
{
    QList<MediaTrack> list;
    for (const QString &spec : specs.split(QLatin1Char(' '))) {
        const QStringList f = spec.mid(1).remove(QLatin1Char('*')).split(QLatin1Char('/'));
        MediaTrack track;
        track.kind =
            spec.startsWith(QLatin1Char('v')) ? MediaTrack::Kind::Video : MediaTrack::Kind::Audio;
        track.id = f.at(0).toInt();
        track.size = QSize(f.at(1).toInt() * 16 / 9, f.at(1).toInt());
        track.bitrate = f.at(2).toULongLong() * 1000;
        track.rendition = f.at(3).toInt();
        track.selected = spec.endsWith(QLatin1Char('*'));
        list.append(track);
    }
    return list;
}

} // namespace

class PlaybackModelTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init() { QVERIFY(m_dir.isValid()); }
    void cleanup() { QVERIFY(QDir(QFileInfo(memory()).absolutePath()).removeRecursively()); }
    void addressGate_data();
    void addressGate();
    void phases();
    void endings_data();
    void endings();
    void resume_data();
    void resume();
    void rememberedSound();
    void commands_data();
    void commands();
    void quality_data();
    void quality();
    void qualityHold_data();
    void qualityHold();

private:
    // In a folder the player makes, as it makes its own under XDG_STATE_HOME.
    QString memory() const { return m_dir.filePath(QStringLiteral("vormila/state.json")); }
    QTemporaryDir m_dir;
};

void PlaybackModelTest::addressGate_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<Cause>("cause");
    QTest::newRow("engine pseudo-protocol")
        << QStringLiteral("av://lavfi:testsrc") << Cause::Refused;
    QTest::newRow("empty") << QString() << Cause::NoAddress;
}

// A refused address stops what was playing and is never handed to the engine; what
// plays, as the desktop sees it, is still the title before.
void PlaybackModelTest::addressGate()
{
    QFETCH(QString, address);
    QFETCH(Cause, cause);

    Rig rig(memory());
    rig.playback.open(Clip, "Red", QStringLiteral("Red"));
    rig.engine->playFile(30);
    QCOMPARE(rig.playback.phase(), Phase::Playing);

    rig.engine->asked.clear();
    rig.playback.open(address, "Other", QStringLiteral("Other"));
    QCOMPARE(rig.playback.phase(), Phase::Failed);
    QCOMPARE(rig.playback.failure().cause, cause);
    QCOMPARE(rig.playback.nowPlayingTitle(), QStringLiteral("Red"));
    QCOMPARE(rig.playback.openCount(), 1);
    QCOMPARE(rig.engine->asked, QStringList{QStringLiteral("stop")});
    QCOMPARE(rig.playback.state(), Playback::State::Stopped);
}

// The phase follows what the engine says of the file, from the lookup to the picture.
void PlaybackModelTest::phases()
{
    Rig rig(memory());
    Playback &playback = rig.playback;
    QCOMPARE(playback.phase(), Phase::Idle);
    playback.beginOpening();
    QVERIFY(playback.isAwaitingAddress());

    playback.open(Clip);
    QVERIFY(!playback.isAwaitingAddress());
    QCOMPARE(playback.phase(), Phase::Opening);
    QCOMPARE(rig.engine->askedTo(QStringLiteral("load")),
             QStringList{QStringLiteral("load %1 0").arg(Clip)});
    Q_EMIT rig.engine->fileLoaded();
    QCOMPARE(playback.phase(), Phase::Opening); // no picture yet
    Q_EMIT rig.engine->movingChanged(true);
    QCOMPARE(playback.phase(), Phase::Playing);
    QCOMPARE(playback.state(), Playback::State::Playing);
    // No sound device: it plays on, saying so, for as long as the engine has none.
    QSignalSpy status(&playback, &Playback::statusChanged);
    rig.engine->lackSoundDevice();
    QVERIFY(playback.isSoundDeviceMissing());
    QCOMPARE(status.size(), 1);
    QCOMPARE(playback.phase(), Phase::Playing);
    rig.engine->lackSoundDevice(false);
    QVERIFY(!playback.isSoundDeviceMissing());

    playback.togglePause();
    QCOMPARE(rig.engine->asked.last(), QStringLiteral("pause yes"));
    Q_EMIT rig.engine->pausedChanged(true);
    Q_EMIT rig.engine->movingChanged(false);
    QCOMPARE(playback.phase(), Phase::Paused);
    QCOMPARE(playback.state(), Playback::State::Paused);

    // Going on, the engine waits for data: after the first frame, that is buffering.
    Q_EMIT rig.engine->pausedChanged(false);
    Q_EMIT rig.engine->bufferingChanged(true, 40);
    QCOMPARE(playback.phase(), Phase::Buffering);
    QCOMPARE(playback.bufferFill(), 40);
    Q_EMIT rig.engine->bufferingChanged(false, 100);
    Q_EMIT rig.engine->movingChanged(true);
    QCOMPARE(playback.phase(), Phase::Playing);
    QCOMPARE(playback.bufferFill(), -1);

    playback.stop();
    QCOMPARE(playback.phase(), Phase::Stopped);
    QCOMPARE(rig.engine->asked.last(), QStringLiteral("stop"));
    // Played again, a stopped title opens again.
    playback.togglePause();
    QCOMPARE(playback.phase(), Phase::Opening);
    QCOMPARE(rig.engine->askedTo(QStringLiteral("load")).size(), 2);

    // An engine that cannot start answers every title with that.
    Q_EMIT rig.engine->failed();
    QCOMPARE(playback.phase(), Phase::Failed);
    QCOMPARE(playback.failure().cause, Cause::NoEngine);
}

void PlaybackModelTest::endings_data()
{
    QTest::addColumn<EndReason>("reason");
    QTest::addColumn<QString>("detail");
    const auto row = [](const char *tag, EndReason reason, const QString &detail = {}) {
        QTest::newRow(tag) << reason << detail;
    };
    row("finished", EndReason::Finished);
    row("cannot open", EndReason::CannotOpen);
    row("unknown format", EndReason::UnknownFormat);
    row("nothing to play", EndReason::NothingToPlay);
    row("no video output", EndReason::NoVideoOutput);
    row("no audio output", EndReason::NoAudioOutput);
    row("timed out", EndReason::TimedOut);
    row("cut off", EndReason::CutOff);
    row("empty playlist", EndReason::EmptyPlaylist);
    row("the engine's own", EndReason::OtherError,
        QStringLiteral("audio output initialization failed"));
}

// Each way a title ends, told apart: the end of the title is no failure, any other is
// one that carries the engine's reason, and its own name for an error it has no word
// for. Nothing is loaded afterwards.
void PlaybackModelTest::endings()
{
    QFETCH(EndReason, reason);
    QFETCH(QString, detail);

    Rig rig(memory());
    rig.playback.open(Clip);
    rig.engine->playFile(30);
    rig.engine->reach(12);
    rig.engine->end(reason, detail);
    const bool finished = reason == EndReason::Finished;
    QCOMPARE(rig.playback.phase(), finished ? Phase::Ended : Phase::Failed);
    const Playback::Failure failure = rig.playback.failure();
    QCOMPARE(failure.cause, finished ? Cause::None : Cause::Ended);
    if (!finished)
        QCOMPARE(failure.reason, reason);
    QCOMPARE(failure.detail, detail);
    QCOMPARE(rig.playback.state(), Playback::State::Stopped);
    QVERIFY(!rig.playback.isMoving());
    QCOMPARE(rig.playback.position(), 0.0);
}

void PlaybackModelTest::resume_data()
{
    QTest::addColumn<QString>("steps"); // see resume()
    QTest::newRow("kept on pause, after a restart")
        << QStringLiteral("play A, from 0, reach 40, pause, restart, play A, from 40");
    QTest::newRow("kept by Stop: played again, it goes on")
        << QStringLiteral("play A, from 0, reach 40, stop, again, from 40");
    QTest::newRow("switching titles")
        << QStringLiteral("play A, from 0, reach 40, play B, from 0, reach 20, play A, from 40, "
                          "play B, from 20");
    QTest::newRow("broken off, it goes on")
        << QStringLiteral("play A, from 0, reach 40, cut, again, from 40");
    QTest::newRow("played to its end, it starts over")
        << QStringLiteral("play A, from 0, reach 40, end, play A, from 0");
}

// Where a title got to, and where it goes on from when played again. Steps: play TITLE
// (a 90 s file), from SECONDS (where the engine is asked to start it, and what the
// playback says of it at the first frame), reach SECONDS, pause, stop, again (Space,
// with nothing loaded), cut (the stream broke off), end (it ran to its end), restart
// (a new playback on the same memory, as after closing the program).
void PlaybackModelTest::resume()
{
    QFETCH(QString, steps);

    auto rig = std::make_unique<Rig>(memory());
    for (const QString &step : steps.split(QStringLiteral(", "))) {
        const QString verb = step.section(QLatin1Char(' '), 0, 0);
        const QString what = step.section(QLatin1Char(' '), 1);
        Playback &playback = rig->playback;
        if (verb == QLatin1String("play")) {
            playback.open(Clip, what.toUtf8());
        } else if (verb == QLatin1String("from")) {
            QCOMPARE(rig->engine->askedTo(QStringLiteral("load")).last(),
                     QStringLiteral("load %1 %2").arg(Clip, what));
            rig->engine->playFile(90);
            rig->engine->reach(what.toDouble());
            QCOMPARE(playback.resumedFrom(), what.toDouble());
        } else if (verb == QLatin1String("reach")) {
            rig->engine->reach(what.toDouble());
        } else if (verb == QLatin1String("pause")) {
            Q_EMIT rig->engine->pausedChanged(true);
        } else if (verb == QLatin1String("stop")) {
            playback.stop();
        } else if (verb == QLatin1String("again")) {
            playback.togglePause();
        } else if (verb == QLatin1String("cut")) {
            rig->engine->end(EndReason::CutOff);
        } else if (verb == QLatin1String("end")) {
            rig->engine->end(EndReason::Finished);
        } else if (verb == QLatin1String("restart")) {
            rig.reset();
            rig = std::make_unique<Rig>(memory());
        } else {
            QFAIL(qPrintable(step));
        }
    }
}

// The volume and mute as they were left, from one start to the next; the keys step
// the volume, within 0-100.
void PlaybackModelTest::rememberedSound()
{
    {
        Rig first(memory());
        // The first start has the program's own.
        QCOMPARE(first.engine->askedTo(QStringLiteral("volume")),
                 QStringList{QStringLiteral("volume %1").arg(PlayerLimits::DefaultVolume)});
        QCOMPARE(first.engine->askedTo(QStringLiteral("mute")),
                 QStringList{QStringLiteral("mute no")});
        PlayerActions actions(&first.playback);
        for (int i = 0; i < 3; ++i)
            actions.action(PlayerActions::Command::Quieter)->trigger();
        actions.action(PlayerActions::Command::Mute)->trigger();
        QCOMPARE(first.engine->asked.mid(first.engine->asked.size() - 2),
                 (QStringList{QStringLiteral("volume 35"), QStringLiteral("mute yes")}));
        Q_EMIT first.engine->volumeChanged(35);
        Q_EMIT first.engine->mutedChanged(true);
        QCOMPARE(first.playback.volume(), 35);
        QVERIFY(first.playback.isMuted());

        first.playback.setVolume(200);
        QCOMPARE(first.engine->asked.last(), QStringLiteral("volume 100"));
        first.playback.setVolume(35);
    }
    // What the player made is the user's alone.
    QVERIFY(!FilePrivacy::isReadableByOthers(memory()));
    QVERIFY(!FilePrivacy::isReadableByOthers(QFileInfo(memory()).absolutePath()));

    Rig second(memory());
    QCOMPARE(second.engine->askedTo(QStringLiteral("volume")),
             QStringList{QStringLiteral("volume 35")});
    QCOMPARE(second.engine->askedTo(QStringLiteral("mute")),
             QStringList{QStringLiteral("mute yes")});
    QCOMPARE(second.playback.requestedVolume(), 35);
    QVERIFY(second.playback.isMuteRequested());
}

void PlaybackModelTest::commands_data()
{
    QTest::addColumn<QString>("file");    // none, plain (no chapters) or chaptered
    QTest::addColumn<QString>("command"); // see commands()
    QTest::addColumn<QString>("asked");   // what reaches the engine; empty: nothing
    QTest::newRow("seek, nothing loaded") << "none"
                                          << "seek 40"
                                          << "";
    QTest::newRow("seek") << "plain"
                          << "seek 40"
                          << "seek 40";
    QTest::newRow("seek by the key's step") << "plain"
                                            << "forward"
                                            << "seek-by 5";
    QTest::newRow("chapter, nothing loaded") << "none"
                                             << "chapter 2"
                                             << "";
    QTest::newRow("chapter") << "chaptered"
                             << "chapter 2"
                             << "chapter 2";
    QTest::newRow("next chapter, none in the file") << "plain"
                                                    << "next-chapter"
                                                    << "";
    QTest::newRow("next chapter") << "chaptered"
                                  << "next-chapter"
                                  << "step-chapter 1";
    QTest::newRow("speed") << "none"
                           << "speed 1.5"
                           << "speed 1.5";
    QTest::newRow("audio track") << "plain"
                                 << "audio 2"
                                 << "audio 2";
    QTest::newRow("subtitles off") << "plain"
                                   << "subtitles 0"
                                   << "subtitles 0";
}

// The commands that reach the engine, and those that wait for a file to act on.
// Commands: seek SECONDS, forward (the key), chapter INDEX, next-chapter (the key),
// speed X, audio ID, subtitles ID.
void PlaybackModelTest::commands()
{
    QFETCH(QString, file);
    QFETCH(QString, command);
    QFETCH(QString, asked);

    Rig rig(memory());
    Playback &playback = rig.playback;
    PlayerActions actions(&playback);
    if (file != QLatin1String("none")) {
        playback.open(Clip);
        rig.engine->playFile(30);
        if (file == QLatin1String("chaptered"))
            Q_EMIT rig.engine->chaptersChanged(
                {{QStringLiteral("开场"), 0}, {QStringLiteral("相遇"), 10}, {{}, 20}});
    }
    QCOMPARE(actions.action(PlayerActions::Command::NextChapter)->isEnabled(),
             file == QLatin1String("chaptered"));

    rig.engine->asked.clear();
    const QString verb = command.section(QLatin1Char(' '), 0, 0);
    const QString value = command.section(QLatin1Char(' '), 1);
    using C = PlayerActions::Command;
    if (verb == QLatin1String("seek"))
        playback.seekTo(value.toDouble());
    else if (verb == QLatin1String("forward"))
        actions.action(C::Forward)->trigger();
    else if (verb == QLatin1String("chapter"))
        playback.setChapter(value.toInt());
    else if (verb == QLatin1String("next-chapter"))
        playback.stepChapter(1);
    else if (verb == QLatin1String("speed"))
        playback.setSpeed(value.toDouble());
    else if (verb == QLatin1String("audio"))
        playback.setAudioTrack(value.toInt());
    else if (verb == QLatin1String("subtitles"))
        playback.setSubtitleTrack(value.toInt());
    else
        QFAIL(qPrintable(command));
    QCOMPARE(rig.engine->asked, asked.isEmpty() ? QStringList() : QStringList{asked});

    // What the engine says back is what the playback says.
    Q_EMIT rig.engine->speedChanged(1.25);
    Q_EMIT rig.engine->chapterChanged(1);
    QCOMPARE(playback.speed(), 1.25);
    QCOMPARE(playback.chapter(), 1);
}

void PlaybackModelTest::qualityHold_data()
{
    // link: what comes in, "KBIT:MS" in turn, the cache full all along. calm: till when
    // (ms from the first) 自动 must not go up; -1: not at all. Up is to 480p, whose 800
    // kbit/s with the margin of 1.4 is 1120.
    QTest::addColumn<QString>("link");
    QTest::addColumn<int>("calm");
    QTest::newRow("a link that carries the next: up once it has for the hold")
        << QStringLiteral("100:100,2000:900") << 100 + 300;
    QTest::newRow("a dip starts the hold again")
        << QStringLiteral("2000:250,100:50,2000:900") << 300 + 300;
    QTest::newRow("a link that comes and goes: no flapping")
        << QStringLiteral("2000:220,100:50,").repeated(6).chopped(1) << -1;
}

// 自动 playing the lowest of three, on a link scripted in ticks of 10 ms and a hold of
// 300: when it asks for the next one up.
void PlaybackModelTest::qualityHold()
{
    QFETCH(QString, link);
    QFETCH(int, calm);

    Rig rig(memory());
    QualityController *quality = rig.playback.quality();
    QualityController::Tuning tuning;
    tuning.tickMs = 10;
    tuning.holdMs = 300;
    tuning.settleMs = 50;
    quality->setTuning(tuning);
    quality->choose(0);
    rig.playback.open(Clip);
    rig.engine->playFile(600);
    Q_EMIT rig.engine->tracksChanged(
        tracksOf(QStringLiteral("v1/720/2000/0 v2/480/800/1 v3/240/300/2*")));
    rig.engine->asked.clear();

    QElapsedTimer clock;
    clock.start();
    qint64 asked = -1; // when the step up was asked for
    qint64 end = 0;
    for (const QString &phase : link.split(QLatin1Char(','))) {
        rig.engine->tellCache(60, phase.section(QLatin1Char(':'), 0, 0).toLongLong() * 1000 / 8);
        end += phase.section(QLatin1Char(':'), 1).toInt();
        while (clock.elapsed() < end) {
            QTest::qWait(2);
            if (asked < 0 && !rig.engine->askedTo(QStringLiteral("rendition")).isEmpty())
                asked = clock.elapsed();
        }
    }
    if (calm < 0) {
        QCOMPARE(rig.engine->askedTo(QStringLiteral("rendition")), QStringList());
        return;
    }
    // The link stays as it ended: up, sooner or later, never before the hold is through.
    // (This engine never says the rendition changed: it is asked again after each settle.)
    QTRY_VERIFY_WITH_TIMEOUT(!rig.engine->askedTo(QStringLiteral("rendition")).isEmpty(), 5000);
    QCOMPARE(rig.engine->askedTo(QStringLiteral("rendition")).first(),
             QStringLiteral("rendition 2 0"));
    if (asked < 0)
        asked = clock.elapsed();
    QVERIFY2(asked >= calm, qPrintable(QStringLiteral("up after %1 ms").arg(asked)));
}

QTEST_MAIN(PlaybackModelTest)
#include "tst_playbackmodel.moc"

void PlaybackModelTest::quality_data()
{
    // tracks: KIND ID/HEIGHT/KBIT/RENDITION, * for the ones playing (KIND: v or a; a
    // rendition of -1: not part of an adaptive stream). then: choose HEIGHT, pause,
    // wait (for data), fail RENDITION. cache: seconds ahead and kbit/s coming in. asked:
    // what the engine is asked, "rendition VIDEO AUDIO", or nothing. shown: the height
    // of the rendition the status tells of as the title starts; 0: none to tell.
    QTest::addColumn<QString>("tracks");
    QTest::addColumn<QString>("then");
    QTest::addColumn<QString>("cache");
    QTest::addColumn<QString>("asked");
    QTest::addColumn<int>("shown");
    const auto row = [](const char *tag, const char *tracks, const char *then, const char *cache,
                        const char *asked, int shown) {
        QTest::newRow(tag) << QString::fromLatin1(tracks) << QString::fromLatin1(then)
                           << QString::fromLatin1(cache) << QString::fromLatin1(asked) << shown;
    };
    const char *ladder =
        "v1/720/2000/0* a1/0/2000/0* v2/480/800/1 a2/0/800/1 v3/240/300/2 a3/0/300/2";
    row("a height chosen", ladder, "choose 480", "30 9000", "rendition 2 2", 720);
    row("a height the title lacks: the nearest below", ladder, "choose 600", "30 9000",
        "rendition 2 2", 720);
    row("all higher: the lowest", ladder, "choose 100", "30 9000", "rendition 3 3", 720);
    row("no bit rates: ordered by height", "v1/240/0/0 v2/720/0/1* v3/480/0/2", "choose 480",
        "30 0", "rendition 3 0", 720);
    row("waiting on a slow link: down at once, to what the link carries", ladder, "wait", "1 500",
        "rendition 3 3", 720);
    row("waiting on a fast link (after a seek): no reason", ladder, "wait", "0 9000", "", 720);
    row("paused, the cache full: pausing is no stall", ladder, "pause", "30 500", "", 720);
    row("a rendition whose segments fail: the nearest below", ladder, "fail 0", "30 9000",
        "rendition 2 2", 720);
    row("sound alone is no rendition", "v1/360/1000/0* a1/0/1000/0* a2/0/64/1", "wait", "1 100", "",
        0);
    row("a file with two video tracks: quiet", "v1/720/0/-1* v2/480/0/-1", "wait", "1 100", "", 0);
}

// What 自动 and a choice by hand ask of the engine, with a tick of 10 ms.
void PlaybackModelTest::quality()
{
    QFETCH(QString, tracks);
    QFETCH(QString, then);
    QFETCH(QString, cache);
    QFETCH(QString, asked);
    QFETCH(int, shown);

    Rig rig(memory());
    QualityController *quality = rig.playback.quality();
    QualityController::Tuning tuning;
    tuning.tickMs = 10;
    // One decision: this engine never says the rendition changed.
    tuning.settleMs = 1000;
    quality->setTuning(tuning);
    rig.playback.open(Clip);
    rig.engine->playFile(60);
    Q_EMIT rig.engine->tracksChanged(tracksOf(tracks));
    // The status and 清晰度 agree on what is a rendition.
    QCOMPARE(rig.playback.rendition().height(), shown > 0 ? shown : -1);
    QCOMPARE(quality->renditions().isEmpty(), shown == 0);
    const QStringList figures = cache.split(QLatin1Char(' '));
    rig.engine->asked.clear();
    rig.engine->tellCache(figures.at(0).toDouble(), figures.at(1).toLongLong() * 1000 / 8);

    const QString verb = then.section(QLatin1Char(' '), 0, 0);
    const int value = then.section(QLatin1Char(' '), 1).toInt();
    if (verb == QLatin1String("choose")) {
        quality->choose(value);
    } else if (verb == QLatin1String("pause")) {
        Q_EMIT rig.engine->pausedChanged(true);
        Q_EMIT rig.engine->movingChanged(false);
        QCOMPARE(rig.playback.phase(), Phase::Paused);
    } else if (verb == QLatin1String("wait")) {
        Q_EMIT rig.engine->movingChanged(false);
        Q_EMIT rig.engine->bufferingChanged(true, 0);
        QCOMPARE(rig.playback.phase(), Phase::Buffering);
    } else if (verb == QLatin1String("fail")) {
        Q_EMIT rig.engine->renditionFailed(value);
    }
    // Ticks enough for 自动 to decide (it decides nothing for a choice by hand).
    QTest::qWait(100);
    QCOMPARE(rig.engine->askedTo(QStringLiteral("rendition")),
             asked.isEmpty() ? QStringList() : QStringList{asked});
}
