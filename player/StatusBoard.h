#pragma once

#include "CatalogueView.h"
#include "WriteFailure.h"

#include <QObject>
#include <QString>

// What the play sequence has to say: the title a countdown is for and the seconds left,
// or the title it skipped.
struct SequenceNotice
{
    enum class Kind {
        None,
        UpNext,      // `title` plays in `seconds`
        Skipped,     // `title` did not play; the next one is on its way
        NothingNext, // `title` did not play, and there is nothing after it to play
    };
    Kind kind = Kind::None;
    QString title = {};
    int seconds = 0;
    bool operator==(const SequenceNotice &) const = default;
};

// A word of the player's own that stays a few seconds: a screenshot saved, or not.
struct PassingMessage
{
    enum class Kind {
        None,
        ScreenshotSaved,  // at `path`
        NoPicture,        // a screenshot asked for with nothing on the screen
        ScreenshotFailed, // for `problem`
    };
    Kind kind = Kind::None;
    QString path = {};
    WriteProblem problem = {};
    bool operator==(const PassingMessage &) const = default;
};

// What the rest of the program has to say beside the playback, one slot each, in the
// order the status line says them. The write problem and the sound device are not
// here: their owners (the keeper, the playback) are asked as the line is made.
struct StatusSlots
{
    CatalogueStatus catalogue;
    SequenceNotice sequence;
    // A settings file whose password was not used, as others may read it; said for as
    // long as the program runs.
    QString exposedSettings;
    PassingMessage message;
};

// The status line's board: each part of the program sets its own slot, and only its
// own; the status line joins them (statusLine()).
class StatusBoard : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    const StatusSlots &current() const { return m_slots; }
    // The catalogue's, as its view.
    void setCatalogue(const CatalogueStatus &status) { set(m_slots.catalogue, status); }
    // The play sequence's.
    void setSequence(const SequenceNotice &notice) { set(m_slots.sequence, notice); }
    // The window's, from the settings read at the start.
    void setExposedSettings(const QString &path) { set(m_slots.exposedSettings, path); }
    // The player's.
    void setMessage(const PassingMessage &message) { set(m_slots.message, message); }

Q_SIGNALS:
    void changed();

private:
    template <typename T> void set(T &slot, const T &value)
    {
        if (slot == value)
            return;
        slot = value;
        Q_EMIT changed();
    }

    StatusSlots m_slots;
};
