/*
 * Holds an inhibition at the desktop's screen saver service through the cookie that Inhibit
 * returns and UnInhibit takes back. As the calls are asynchronous, the last wish is kept apart
 * from the cookie held and the call in flight, and they are brought together when the answer
 * arrives. No second Inhibit is sent while a cookie is held or awaited.
 */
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

struct ScreenSaverInhibitor::Private
{
    bool wanted = false;
    QDBusPendingCallWatcher *pending = nullptr; // an Inhibit call awaiting its cookie
    // 0 stands for none held; release() sets it back so that a cookie is not returned twice.
    uint cookie = 0;

    void release()
    {
        if (cookie == 0)
            return;
        unInhibit(cookie);
        cookie = 0;
    }
};

ScreenSaverInhibitor::ScreenSaverInhibitor(QObject *parent)
    : QObject(parent), d(std::make_unique<Private>())
{}

ScreenSaverInhibitor::~ScreenSaverInhibitor()
{
    d->release();
    if (QDBusPendingCallWatcher *pending = d->pending) {
        // The cookie is still on its way: hand it back as soon as it arrives.
        pending->setParent(nullptr);
        // Cuts off the handler that uses `d`, which is about to go. The one connected next
        // captures nothing and deletes the watcher itself.
        pending->disconnect(this);
        connect(pending, &QDBusPendingCallWatcher::finished, [](QDBusPendingCallWatcher *w) {
            w->deleteLater();
            const QDBusPendingReply<uint> reply = *w;
            if (!reply.isError())
                unInhibit(reply.value());
        });
    }
}

void ScreenSaverInhibitor::setInhibited(bool inhibited)
{
    d->wanted = inhibited;
    if (!inhibited) {
        d->release();
        return;
    }
    // While a call is pending, switching off and on again only changes `wanted`, and the one
    // answer serves.
    if (d->cookie != 0 || d->pending)
        return;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    QDBusMessage call = screenSaverCall(QStringLiteral("Inhibit"));
    call << Product::Name << QStringLiteral("正在播放视频");
    d->pending = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(d->pending, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher *w) {
                w->deleteLater();
                d->pending = nullptr;
                const QDBusPendingReply<uint> reply = *w;
                // With neither a cookie nor a pending call left, the next setInhibited(true) asks
                // again.
                if (reply.isError())
                    return;
                d->cookie = reply.value();
                // Playback may have stopped while the answer was on its way.
                if (!d->wanted)
                    d->release();
            });
}
