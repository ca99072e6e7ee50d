/*
 * Runs a program either as a plain QProcess or, when the constructor finds a bridge address in the
 * environment, over a TCP socket to that bridge. The choice is made once per object, and the
 * public methods branch on it. On the bridge side start() sends one line of JSON; after that both
 * directions carry frames of a kind byte, a big-endian length and a payload. receive() sorts
 * incoming frames into the output buffers, the stage and the exit code, and the waits call it
 * until what they wait for has changed.
 */
#include "HostProcess.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtEndian>
#include <cstdio>
#include <utility>

HostProcess::HostProcess()
{
    const QString bridge = qEnvironmentVariable("VORMILA_TEST_HOST");
    if (bridge.isEmpty())
        return;
    m_bridge = std::make_unique<QTcpSocket>();
    const qsizetype colon = bridge.lastIndexOf(QLatin1Char(':'));
    // Only begins to connect; start() is what waits for the connection.
    m_bridge->connectToHost(bridge.left(colon), bridge.mid(colon + 1).toUShort());
}

HostProcess::~HostProcess()
{
    kill();
}

int HostProcess::execute(const QString &program, const QStringList &arguments)
{
    HostProcess process;
    process.forwardErrors();
    process.start(program, arguments);
    // -1 means no time limit on either path: a QDeadlineTimer made from -1 never expires, and its
    // remaining time stays -1.
    if (!process.waitForFinished(-1))
        return -1;
    if (process.bridged())
        return process.m_signalled ? -1 : process.m_exitCode;
    return process.m_process.exitStatus() == QProcess::NormalExit ? process.m_process.exitCode()
                                                                  : -1;
}

void HostProcess::start(const QString &program, const QStringList &arguments)
{
    if (!bridged()) {
        if (m_forwardErrors)
            m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.setWorkingDirectory(m_directory);
        m_process.start(program, arguments);
        return;
    }
    QJsonObject request{{QStringLiteral("program"), program},
                        {QStringLiteral("arguments"), QJsonArray::fromStringList(arguments)}};
    if (!m_directory.isEmpty())
        request.insert(QStringLiteral("directory"), m_directory);
    if (!m_bridge->waitForConnected(10000)) {
        std::fprintf(stderr, "no bridge to the host's programs: %s\n",
                     qPrintable(m_bridge->errorString()));
        m_stage = Stage::FailedToStart;
        return;
    }
    // The newline ends the request. Compact JSON has no raw newline of its own, as those inside
    // strings are escaped.
    m_bridge->write(QJsonDocument(request).toJson(QJsonDocument::Compact) + '\n');
}

bool HostProcess::waitForStarted(int msecs)
{
    if (!bridged())
        return m_process.waitForStarted(msecs);
    // One deadline for the whole loop: frames that change nothing here do not start the wait
    // afresh.
    const QDeadlineTimer deadline(msecs);
    while (m_stage == Stage::NotStarted && receive(static_cast<int>(deadline.remainingTime()))) {
    }
    // Finished counts too, since a short program's start and end can arrive in a single receive().
    return m_stage == Stage::Started || m_stage == Stage::Finished;
}

void HostProcess::write(const QByteArray &data)
{
    if (bridged())
        send('I', data);
    else
        m_process.write(data);
}

void HostProcess::closeWriteChannel()
{
    if (bridged())
        send('E');
    else
        m_process.closeWriteChannel();
}

bool HostProcess::waitForReadyRead(int msecs)
{
    if (!bridged())
        return m_process.waitForReadyRead(msecs);
    const QDeadlineTimer deadline(msecs);
    // Output already buffered does not count, only growth from here on.
    const qsizetype had = m_output.size();
    while (m_output.size() == had && receive(static_cast<int>(deadline.remainingTime()))) {
    }
    return m_output.size() > had;
}

bool HostProcess::canReadLine() const
{
    return bridged() ? m_output.contains('\n') : m_process.canReadLine();
}

QByteArray HostProcess::readLine()
{
    if (!bridged())
        return m_process.readLine();
    const qsizetype end = m_output.indexOf('\n');
    // Without a newline this hands over whatever is buffered: "ab\ncd" gives "ab\n" first, then
    // "cd".
    const QByteArray line = m_output.left(end < 0 ? m_output.size() : end + 1);
    m_output.remove(0, line.size());
    return line;
}

QByteArray HostProcess::readAllStandardOutput()
{
    if (!bridged())
        return m_process.readAllStandardOutput();
    return std::exchange(m_output, {});
}

QByteArray HostProcess::readAllStandardError()
{
    if (!bridged())
        return m_process.readAllStandardError();
    return std::exchange(m_errors, {});
}

bool HostProcess::waitForFinished(int msecs)
{
    if (!bridged())
        return m_process.waitForFinished(msecs);
    const QDeadlineTimer deadline(msecs);
    while (m_stage != Stage::Finished && receive(static_cast<int>(deadline.remainingTime()))) {
    }
    return m_stage == Stage::Finished;
}

bool HostProcess::succeeded() const
{
    if (bridged())
        return m_stage == Stage::Finished && !m_signalled && m_exitCode == 0;
    // A program that never started is also not running, with exit code 0, so the error has to be
    // checked; UnknownError is QProcess's value when none has occurred.
    return m_process.state() == QProcess::NotRunning &&
           m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0 &&
           m_process.error() == QProcess::UnknownError;
}

void HostProcess::kill()
{
    if (!bridged()) {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished();
        }
        return;
    }
    // The bridge kills what it started once the connection is gone.
    m_bridge->abort();
    // Ends later waits at once, as receive() returns false in this stage. A program that had
    // already finished keeps its stage and thereby its result.
    if (m_stage != Stage::Finished)
        m_stage = Stage::FailedToStart;
}

void HostProcess::send(char kind, const QByteArray &payload)
{
    // The kind, then the payload's length in four bytes: 'I' with "abc" goes out as 'I', 0, 0, 0,
    // 3, "abc".
    char head[5] = {kind};
    qToBigEndian(static_cast<quint32>(payload.size()), head + 1);
    m_bridge->write(head, sizeof head);
    m_bridge->write(payload);
    m_bridge->flush();
}

bool HostProcess::receive(int msecs)
{
    if (m_stage == Stage::FailedToStart || m_stage == Stage::Finished)
        return false;
    // Bytes the socket already holds are taken first, because waitForReadyRead() waits for new
    // ones and could time out over them.
    if (m_bridge->bytesAvailable() == 0 && !m_bridge->waitForReadyRead(msecs))
        return false;
    m_frames += m_bridge->readAll();
    // A read may bring several frames or part of one. Whole frames are handled in order, and an
    // unfinished one stays in m_frames for the next call; a payload of 3 bytes needs 8 in all.
    while (m_frames.size() >= 5) {
        const quint32 size = qFromBigEndian<quint32>(m_frames.constData() + 1);
        if (static_cast<quint32>(m_frames.size()) < 5 + size)
            break;
        const char kind = m_frames.at(0);
        const QByteArray payload = m_frames.mid(5, size);
        m_frames.remove(0, 5 + size);
        switch (kind) {
        case 'S':
            m_stage = Stage::Started;
            break;
        case 'F':
            std::fprintf(stderr, "could not start it: %s\n", payload.constData());
            m_stage = Stage::FailedToStart;
            break;
        case 'O':
            m_output += payload;
            break;
        case 'R':
            if (m_forwardErrors)
                std::fwrite(payload.constData(), 1, static_cast<size_t>(payload.size()), stderr);
            else
                m_errors += payload;
            break;
        case 'X':
            // The first four bytes are the exit code, signed and big-endian; a fifth that is not
            // zero marks an end by a signal.
            m_exitCode = qFromBigEndian<qint32>(payload.constData());
            m_signalled = payload.size() > 4 && payload.at(4) != 0;
            m_stage = Stage::Finished;
            break;
        }
    }
    // Says that bytes came, not that a frame was complete, so the callers test their own condition
    // again.
    return true;
}
