#pragma once

#include <QProcess>
#include <QStringList>

// faultproxy.py between the program and the test server: each connection gets the
// next fault of the list (see the script), the last one repeating. Stopped when
// the object goes.
class FaultProxy
{
public:
    ~FaultProxy();
    // False when the proxy could not be started.
    bool start(const QStringList &faults, const QString &listen = QStringLiteral("127.0.0.1"));
    quint16 port() const { return m_port; }

private:
    QProcess m_process;
    quint16 m_port = 0;
};
