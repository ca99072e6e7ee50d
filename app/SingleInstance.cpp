#include "SingleInstance.h"

#include "WindowRaise.h"

#include <QDeadlineTimer>
#include <QLocalSocket>
#include <QLockFile>
#include <algorithm>

namespace {

// "activate\n", or "activate TOKEN\n" with the compositor's activation token.
constexpr QByteArrayView Request = "activate";
constexpr qsizetype MaxTokenSize = 255;
constexpr qsizetype MaxRequestSize = Request.size() + 1 + MaxTokenSize + 1;
const QByteArray Answer = QByteArrayLiteral("ok\n");
// A hang guard for a player that is alive but not answering, not a measure of speed.
constexpr int AnswerWaitMs = 10000;

} // namespace

SingleInstance::SingleInstance(InstanceChannel channel, QObject *parent)
    : QObject(parent), m_channel(std::move(channel))
{}

bool SingleInstance::isHandableToken(QByteArrayView token)
{
    return !token.isEmpty() && token.size() <= MaxTokenSize &&
           std::all_of(token.begin(), token.end(), [](char c) { return c > ' ' && c < 0x7f; });
}

SingleInstance::Start SingleInstance::start(bool newWindow)
{
    // Two players started at once must not both find nobody and both listen: the second
    // would unlink the first one's socket. The lock makes "look, then listen" one step.
    // A lock left by a crashed player is stale (its process is gone) and is taken over.
    QLockFile lock(m_channel.lockFile);
    const bool locked = lock.tryLock(AnswerWaitMs);

    QLocalSocket running;
    running.connectToServer(m_channel.serverName);
    if (running.waitForConnected(AnswerWaitMs)) {
        if (newWindow)
            return Start::Run;
        QByteArray request = Request.toByteArray();
        const QByteArray token = raiseTokenForHandOver();
        if (isHandableToken(token))
            request += ' ' + token;
        running.write(request + '\n');
        // The running player answers once it has raised its window.
        QDeadlineTimer deadline(AnswerWaitMs);
        while (running.bytesAvailable() < Answer.size() && !deadline.hasExpired() &&
               running.state() == QLocalSocket::ConnectedState)
            running.waitForReadyRead(int(deadline.remainingTime()));
        if (running.read(Answer.size()) == Answer)
            return Start::HandedOver;
        if (running.state() == QLocalSocket::ConnectedState)
            return Start::NoAnswer;
        // It hung up without an answer: a player on its way out. This one takes over.
    }
    // Nobody listens. A socket file left by a player that crashed is not trusted: it is
    // removed, and this one listens in its place.
    if (locked)
        listen();
    return Start::Run;
}

void SingleInstance::listen()
{
    QLocalServer::removeServer(m_channel.serverName);
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server, &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
    // Not listening only costs later starts their hand-over; this player still runs.
    if (!m_server->listen(m_channel.serverName))
        qWarning("vormila-player: later starts cannot reach this one: %s",
                 qUtf8Printable(m_server->errorString()));
}

void SingleInstance::close()
{
    if (m_server)
        m_server->close();
}

void SingleInstance::onNewConnection()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray line = socket->readLine(MaxRequestSize + 1);
            if (line.endsWith('\n') && line.startsWith(Request)) {
                const QByteArrayView rest = QByteArrayView(line).sliced(Request.size()).chopped(1);
                if (rest.isEmpty() || (rest.startsWith(' ') && isHandableToken(rest.sliced(1)))) {
                    Q_EMIT activationRequested(
                        QString::fromLatin1(rest.isEmpty() ? rest : rest.sliced(1)));
                    socket->write(Answer);
                }
            }
            socket->disconnectFromServer();
        });
    }
}
