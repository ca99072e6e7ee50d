#include "HttpFileServer.h"

#include <QFile>
#include <QTcpSocket>
#include <QUrl>

HttpFileServer::HttpFileServer(const QString &directory, QObject *parent)
    : QTcpServer(parent), m_directory(directory)
{
    connect(this, &QTcpServer::newConnection, this, [this] {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { serve(socket); });
        }
    });
}

bool HttpFileServer::start()
{
    return listen(QHostAddress::LocalHost);
}

QString HttpFileServer::url(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1/%2").arg(serverPort()).arg(path);
}

void HttpFileServer::serve(QTcpSocket *socket)
{
    if (!socket->canReadLine() || socket->property("served").toBool())
        return;
    socket->setProperty("served", true);
    const QList<QByteArray> request = socket->readLine().split(' ');
    // A space in the request line would end the path: clients must percent-encode.
    const QString path =
        request.size() == 3 ? QUrl::fromPercentEncoding(request[1]).mid(1) : QString();
    requests.append(path);
    QFile file(m_directory.filePath(path));
    if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
        socket->write("HTTP/1.0 404 Not Found\r\nContent-Length: 0\r\n\r\n");
    } else {
        const QByteArray body = file.readAll();
        socket->write("HTTP/1.0 200 OK\r\nContent-Type: video/mp4\r\nContent-Length: " +
                      QByteArray::number(body.size()) + "\r\n\r\n");
        socket->write(body);
    }
    socket->disconnectFromHost();
}
