#include "ServerScript.h"

#include <QTcpSocket>
#include <QtGlobal>

ServerScript::~ServerScript()
{
    m_process.kill();
}

bool ServerScript::start(const QString &script, const QStringList &arguments)
{
    m_process.forwardErrors();
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(VORMILA_TEST_SUPPORT_DIR "/") + script} + arguments);
    if (!m_process.waitForStarted() || !m_process.waitForReadyRead(10000))
        return false;
    m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
    return m_port != 0;
}

bool FaultProxy::start(const QStringList &faults, const QString &listen, const QString &upstream)
{
    const QString server =
        upstream.isEmpty() ? QStringLiteral("127.0.0.1:") + qEnvironmentVariable("VORMILA_DB_PORT")
                           : upstream;
    return ServerScript::start(QStringLiteral("faultproxy.py"),
                               QStringList{QStringLiteral("--listen=") + listen, server} + faults);
}

int FaultProxy::accepted()
{
    // The script says so as it takes a connection, before the program can have used it:
    // once the program is done with a connection, its line is in the pipe.
    while (m_process.waitForReadyRead(200)) {
    }
    while (m_process.canReadLine())
        if (m_process.readLine().startsWith("accepted "))
            ++m_accepted;
    return m_accepted;
}

bool ThrottleOrigin::start(const QString &directory, const QStringList &options)
{
    return ServerScript::start(QStringLiteral("throttleserver.py"),
                               QStringList{directory} + options);
}

QString ThrottleOrigin::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(port()).arg(path);
}

bool ThrottleOrigin::setRate(int kbit)
{
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), port());
    if (!socket.waitForConnected(5000))
        return false;
    socket.write(
        QStringLiteral("GET /_rate/%1 HTTP/1.1\r\nConnection: close\r\n\r\n").arg(kbit).toLatin1());
    return socket.waitForReadyRead(5000) && socket.readLine().contains(" 200 ");
}
