#pragma once

#include <QProcess>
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

private:
    QProcess m_process;
    quint16 m_port = 0;
};

// faultproxy.py between the program and a server (the test server unless another
// HOST:PORT is given): each connection gets the next fault of the list (see the
// script), the last one repeating.
class FaultProxy : public ServerScript
{
public:
    bool start(const QStringList &faults, const QString &listen = QStringLiteral("127.0.0.1"),
               const QString &upstream = {});
};
