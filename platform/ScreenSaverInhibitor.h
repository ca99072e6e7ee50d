#pragma once

#include <QObject>
#include <memory>

// Keeps the screen from blanking while a video plays: through the desktop's
// org.freedesktop.ScreenSaver service on Linux (asynchronous calls; without a session
// bus or the service it does nothing), through the thread's execution state on
// Windows. Used from the window's thread alone.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT
public:
    explicit ScreenSaverInhibitor(QObject *parent = nullptr);
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool inhibited);

private:
    struct Private;
    std::unique_ptr<Private> d;
};
