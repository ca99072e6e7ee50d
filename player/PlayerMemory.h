#pragma once

#include "PlayerLimits.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <vector>

// What the player remembers between starts: how far each title was watched, and the
// volume, the mute and the play mode. Kept in state.json in the
// platform's state folder (Places::stateFolder(): $XDG_STATE_HOME/vormila on Linux).
//
// A title is known by a digest of its raw bytes as the catalogue sent them: not by its
// address, which a catalogue may change, and not by the bytes themselves, as a title
// can be megabytes long. The most recently played come first; past MaxTitles the least
// recently played are dropped.
//
// The file says which version of the format it is in. The first had no version and kept
// only where titles got to; it is read as before, and what it lacks is unknown (a
// length of 0). Fields this version does not know are ignored.
//
// A file that cannot be read or makes no sense is ignored: the player starts from its
// defaults, and the next save replaces it. Writes are atomic (QSaveFile), and what the
// player creates is the user's alone: the file 0600, missing directories 0700.
class PlayerMemory
{
public:
    static constexpr int MaxTitles = 1000;
    static constexpr int Version = 2;

    // What is known of a title: where it got to (0: nothing to go on from), its length
    // (0: not known), whether it was watched to its end, and when it was last played
    // (seconds since 1970; 0: not known).
    struct Title
    {
        QByteArray key;
        double position = 0;
        double length = 0;
        bool finished = false;
        qint64 played = 0;
    };

    // Reads the file at `path`, or at defaultPath() when empty.
    explicit PlayerMemory(const QString &path = {});
    // Takes the memory from the file's text instead, as it would from the file.
    void load(const QByteArray &json);

    static QString defaultPath();
    QString path() const { return m_path; }

    // The key of a title, from its raw bytes; empty for an empty title. The one place a
    // title's key is made: whoever looks a title up in the memory's keys asks this.
    static QByteArray keyOf(QByteArrayView title);

    // Where the title got to, in seconds; 0 when nothing is kept for it.
    double position(const QByteArray &key) const;
    // All that is kept of the title; a Title with no key when nothing is.
    Title title(const QByteArray &key) const;
    // Keeps where the title of that length got to: it is in progress, and becomes the
    // most recently played.
    void setPosition(const QByteArray &key, double seconds, double length = 0);
    // The title of that length was watched to its end: it starts from its beginning
    // next time, and becomes the most recently played.
    void setFinished(const QByteArray &key, double length);
    // Nothing to go on from: a title that was finished stays so, others are forgotten.
    void clearPosition(const QByteArray &key);
    void forget(const QByteArray &key);
    // The titles in progress (a position kept), the most recently played first.
    std::vector<QByteArray> inProgress() const;
    // Changes with every title kept, forgotten or read: what was read of the titles
    // before may have changed when it has.
    quint64 titlesRevision() const { return m_revision; }

    int volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    void setVolume(int volume);
    void setMuted(bool muted);
    // The play mode, as its name in the file; empty for the default.
    QString playMode() const { return m_playMode; }
    void setPlayMode(const QString &mode);
    // The picture height chosen in 清晰度; 0: 自动.
    int quality() const { return m_quality; }
    void setQuality(int height);

    // Something changed since the file was read or last taken for saving.
    bool isDirty() const { return m_dirty; }
    // The whole memory as the file holds it; not dirty any more.
    QByteArray takeForSaving();
    // Writes the file at `path` with `bytes`, atomically; false when it could not be.
    // Safe on any thread.
    static bool writeFile(const QString &path, const QByteArray &bytes);

private:
    void read();
    // Puts the title first, as the most recently played, and keeps the memory bounded.
    void keepFirst(Title title);

    QString m_path;
    std::vector<Title> m_titles; // the most recently played first
    int m_volume = PlayerLimits::DefaultVolume;
    bool m_muted = false;
    QString m_playMode;
    int m_quality = 0;
    bool m_dirty = false;
    quint64 m_revision = 0;
};
