#pragma once

#include "HostProcess.h"

#include <QStringList>

// A test server written as a Python script in tests/support that prints the port it
// listens on, one line, then serves until it is killed, which happens when this
// object goes.
class ServerScript
{
public:
    ~ServerScript();
    // False when the script could not be started or printed no port.
    bool start(const QString &script, const QStringList &arguments);
    quint16 port() const { return m_port; }

protected:
    HostProcess m_process;

private:
    quint16 m_port = 0;
};

// throttleserver.py: an HTTP origin serving `directory` through one link whose rate
// follows its schedule (see the script), or the rate set last.
class ThrottleOrigin : public ServerScript
{
public:
    bool start(const QString &directory, const QStringList &options = {});
    QString url(const QString &path) const;
    // The link's rate from now on, in kbit/s (0: nothing flows).
    bool setRate(int kbit);
};

// faultproxy.py between the program and a server (the test server unless another
// HOST:PORT is given): each connection gets the next fault of the list (see the
// script), the last one repeating.
class FaultProxy : public ServerScript
{
public:
    bool start(const QStringList &faults, const QString &listen = QStringLiteral("127.0.0.1"),
               const QString &upstream = {});
    // How many connections the proxy has taken so far.
    int accepted();

private:
    int m_accepted = 0;
};
