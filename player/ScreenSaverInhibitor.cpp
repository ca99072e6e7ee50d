#include "ScreenSaverInhibitor.h"

#include "Product.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>

namespace {

QDBusMessage screenSaverCall(const QString &method)
{
    return QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.ScreenSaver"),
                                          QStringLiteral("/org/freedesktop/ScreenSaver"),
                                          QStringLiteral("org.freedesktop.ScreenSaver"), method);
}

void unInhibit(uint cookie)
{
    QDBusMessage call = screenSaverCall(QStringLiteral("UnInhibit"));
    call << cookie;
    QDBusConnection::sessionBus().asyncCall(call);
}

} // namespace

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    release();
    if (m_pending) {
        // The cookie is still on its way: hand it back as soon as it arrives.
        m_pending->setParent(nullptr);
        m_pending->disconnect(this);
        connect(m_pending, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (!reply.isError())
                unInhibit(reply.value());
        });
    }
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    m_wanted = inhibited;
    if (!inhibited) {
        release();
        return;
    }
    if (m_cookie != 0 || m_pending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << Product::Name << QStringLiteral("正在播放视频");
    m_pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(m_pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                m_pending = nullptr;
                const QDBusPendingReply<uint> reply = *w;
                if (reply.isError())
                    return;
                m_cookie = reply.value();
                // Playback may have stopped while the answer was on its way.
                if (!m_wanted)
                    release();
            });
}

void ScreenSaverInhibitor::release()
{
    if (m_cookie == 0)
        return;
    unInhibit(m_cookie);
    m_cookie = 0;
}
