#include "FaultProxy.h"

#include <QtGlobal>

FaultProxy::~FaultProxy()
{
    m_process.kill();
    m_process.waitForFinished();
}

bool FaultProxy::start(const QStringList &faults, const QString &listen)
{
    const QString upstream = QStringLiteral("127.0.0.1:") + qEnvironmentVariable("VORMILA_DB_PORT");
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{QStringLiteral(VORMILA_FAULT_PROXY),
                                QStringLiteral("--listen=") + listen, upstream} +
                        faults);
    if (!m_process.waitForStarted() || !m_process.waitForReadyRead(10000))
        return false;
    m_port = static_cast<quint16>(m_process.readLine().trimmed().toUInt());
    return m_port != 0;
}
