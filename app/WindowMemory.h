#pragma once

#include "MemoryWriter.h"

#include <QByteArray>
#include <QString>

// Where the window was, brought back at the next start: its size and place, whether it
// was maximized (QWidget::saveGeometry(), which Qt restores inside the screens there
// are then), and where the divider between the video and the list was
// (QSplitter::saveState()). Kept in window.json beside the
// player's memory, and written as the window closes, off the window's thread.
class WindowMemory
{
public:
    struct Placement
    {
        QByteArray geometry; // empty: nothing remembered
        QByteArray divider;
    };

    explicit WindowMemory(const QString &path = defaultPath());
    static QString defaultPath();

    // Nothing when the file is missing or makes no sense.
    Placement read() const;
    void write(const Placement &placement);

private:
    QString m_path;
    MemoryWriter m_writer;
};
