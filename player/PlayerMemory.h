#pragma once

#include "PlayerLimits.h"

#include <QByteArray>
#include <QString>
#include <vector>

// What the player remembers between starts: where each title got to, and the volume
// and mute. Kept in $XDG_STATE_HOME/vormila/state.json (~/.local/state by default).
//
// A title is known by a digest of its raw bytes as the catalogue sent them: not by its
// address, which a catalogue may change, and not by the bytes themselves, as a title
// can be megabytes long. The most recently played come first; past MaxTitles the least
// recently played are dropped.
//
// A file that cannot be read or makes no sense is ignored: the player starts from its
// defaults, and the next save replaces it. Writes are atomic (QSaveFile), and what the
// player creates is the user's alone: the file 0600, missing directories 0700.
class PlayerMemory
{
public:
    static constexpr int MaxTitles = 1000;

    // Reads the file at `path`, or at defaultPath() when empty.
    explicit PlayerMemory(const QString &path = {});
    // Takes the memory from the file's text instead, as it would from the file.
    void load(const QByteArray &json);

    static QString defaultPath();
    QString path() const { return m_path; }

    // The key of a title, from its raw bytes; empty for an empty title.
    static QByteArray keyOf(const QByteArray &title);

    // Where the title got to, in seconds; 0 when nothing is kept for it.
    double position(const QByteArray &key) const;
    // Keeps where the title got to; it becomes the most recently played.
    void setPosition(const QByteArray &key, double seconds);
    void forget(const QByteArray &key);

    int volume() const { return m_volume; }
    bool isMuted() const { return m_muted; }
    void setVolume(int volume);
    void setMuted(bool muted);

    // Something changed since the file was read or last taken for saving.
    bool isDirty() const { return m_dirty; }
    // The whole memory as the file holds it; not dirty any more.
    QByteArray takeForSaving();
    // Writes the file at `path` with `bytes`, atomically; false when it could not be.
    // Safe on any thread.
    static bool writeFile(const QString &path, const QByteArray &bytes);

private:
    struct Title
    {
        QByteArray key;
        double seconds = 0;
    };
    void read();

    QString m_path;
    std::vector<Title> m_titles; // the most recently played first
    int m_volume = PlayerLimits::DefaultVolume;
    bool m_muted = false;
    bool m_dirty = false;
};
