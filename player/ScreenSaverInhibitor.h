#pragma once

#include <QObject>

class QDBusPendingCallWatcher;

// Keeps the screen from blanking while a video plays, through the desktop's
// org.freedesktop.ScreenSaver service. Every call is asynchronous; without a session
// bus or the service it does nothing.
class ScreenSaverInhibitor : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    ~ScreenSaverInhibitor() override;

    void setInhibited(bool inhibited);

private:
    void release();

    bool m_wanted = false;
    QDBusPendingCallWatcher *m_pending = nullptr; // an Inhibit call awaiting its cookie
    uint m_cookie = 0;
};
