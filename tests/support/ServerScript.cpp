#include "ServerScript.h"

#include <QtGlobal>

ServerScript::~ServerScript()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool ServerScript::start(const QString &script, const QStringList &arguments)
{
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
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
