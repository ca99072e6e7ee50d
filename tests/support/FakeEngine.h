#pragma once

// An engine that plays nothing: it writes down what the player asks of it, and says
// what a test makes it say. With it the player's rules run in milliseconds, with no
// display and no engine library. Header-only, for the player's tests.

#include "PlayerEngine.h"

#include <QStringList>
#include <QWindow>

class FakeEngine : public PlayerEngine
{
    Q_OBJECT
public:
    using PlayerEngine::PlayerEngine;

    // What the player asked, in order: "load ADDRESS FROM", "stop", "pause yes",
    // "volume 35", "seek 40"...
    QStringList asked;
    // Of `asked`, only the lines of `verb` ("seek" is not "seek-by").
    QStringList askedTo(const QString &verb) const
    {
        QStringList lines;
        for (const QString &line : asked)
            if (line.section(QLatin1Char(' '), 0, 0) == verb)
                lines.append(line);
        return lines;
    }

    // A file the engine has opened, `seconds` long, its frames moving.
    void playFile(double seconds)
    {
        Q_EMIT fileLoaded();
        Q_EMIT durationChanged(seconds);
        Q_EMIT pausedChanged(false);
        Q_EMIT movingChanged(true);
    }
    // No sound device opens for the title's sound (or, false, one does).
    void lackSoundDevice(bool missing = true) { Q_EMIT soundDeviceMissingChanged(missing); }
    // Playback got to `seconds`.
    void reach(double seconds) { Q_EMIT positionChanged(seconds); }
    // The file ended by itself, for `reason`.
    void end(EndReason reason, const QString &detail = {})
    {
        Q_EMIT movingChanged(false);
        Q_EMIT ended(reason, detail);
        Q_EMIT positionChanged(0);
    }

    void launch() override { m_launched = true; }
    bool isLaunched() const override { return m_launched; }
    bool isReady() const override { return true; }
    bool hasFailed() const override { return false; }
    int networkTimeoutMs() const override { return 20000; }
    QWindow *surface() override { return new QWindow; }
    void setCard(const QString &title, const QString &) override
    {
        asked.append(QStringLiteral("card ") + title);
    }
    void setOverlay(const QStringList &lines) override
    {
        asked.append(QStringLiteral("overlay ") + lines.join(u'|'));
    }
    void setInfoWanted(bool wanted) override { ask(u"info", wanted ? u"yes" : u"no"); }
    PlaybackInfo info() const override { return {}; }
    CacheState cache() const override { return cacheNow; }
    // What cache() says, and says it.
    CacheState cacheNow;
    void tellCache(double seconds, qint64 bytesPerSecond)
    {
        cacheNow = {seconds, bytesPerSecond};
        Q_EMIT cacheChanged(cacheNow);
    }
    void takeScreenshot() override { asked.append(QStringLiteral("screenshot")); }
    void load(const QString &address, double from) override
    {
        asked.append(QStringLiteral("load %1 %2").arg(address).arg(from));
    }
    void stop() override { asked.append(QStringLiteral("stop")); }
    void setPaused(bool paused) override { ask(u"pause", paused ? u"yes" : u"no"); }
    void setVolume(int volume) override { ask(u"volume", QString::number(volume)); }
    void setMuted(bool muted) override { ask(u"mute", muted ? u"yes" : u"no"); }
    void seek(double seconds) override { ask(u"seek", QString::number(seconds)); }
    void seekBy(double seconds) override { ask(u"seek-by", QString::number(seconds)); }
    void setSpeed(double speed) override { ask(u"speed", QString::number(speed)); }
    void setMaxBitrate(quint64 bitsPerSecond) override
    {
        ask(u"max-bitrate", QString::number(bitsPerSecond));
    }
    void selectRendition(int videoId, int audioId) override
    {
        ask(u"rendition", QStringLiteral("%1 %2").arg(videoId).arg(audioId));
    }
    void setAudioTrack(int id) override { ask(u"audio", QString::number(id)); }
    void setSubtitleTrack(int id) override { ask(u"subtitles", QString::number(id)); }
    void setChapter(int index) override { ask(u"chapter", QString::number(index)); }
    void stepChapter(int step) override { ask(u"step-chapter", QString::number(step)); }

private:
    void ask(QStringView verb, QStringView value)
    {
        asked.append(verb.toString() + QLatin1Char(' ') + value.toString());
    }

    bool m_launched = false;
};
