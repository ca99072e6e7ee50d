#pragma once

#include "InstanceChannel.h"

#include <QLocalServer>
#include <QObject>

// One player at a time: a second start asks the running one to bring its window to
// the front, and ends. The meeting point is the platform's local server for this user
// (InstanceChannel). On Wayland a window may only come to the front with a token from
// the compositor: the launcher gives the second start one (XDG_ACTIVATION_TOKEN), and
// the second start hands it over with its request.
class SingleInstance : public QObject
{
    Q_OBJECT
public:
    enum class Start {
        HandedOver, // a running player took the request: this start ends (status 0)
        NoAnswer,   // a running player took the connection but never answered
        Run,        // this one runs, and answers later starts if none else does
    };

    explicit SingleInstance(InstanceChannel channel, QObject *parent = nullptr);

    // With `newWindow`, this start runs whatever is running already.
    Start start(bool newWindow);

    // Later starts no longer find this one (its window is gone, it is on its way out).
    void close();

    // Whether `token` can be handed over: 1 to 255 visible ASCII characters, as every
    // compositor's tokens are. Anything else is dropped, and the window is raised without.
    static bool isHandableToken(QByteArrayView token);

Q_SIGNALS:
    // A later start asked for the window; with the token it was started with, if any.
    void activationRequested(const QString &activationToken);

private:
    void listen();
    void onNewConnection();

    InstanceChannel m_channel;
    QLocalServer *m_server = nullptr;
};
