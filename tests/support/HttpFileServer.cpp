#include "HttpFileServer.h"

#include <QFile>
#include <QRegularExpression>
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

void HttpFileServer::breakFirst(const QString &path, qint64 bytes, Break how)
{
    m_breaks.insert(path, {bytes, how});
}

QStringList HttpFileServer::paths() const
{
    QStringList paths;
    for (const Request &request : requests)
        paths.append(request.path);
    return paths;
}

void HttpFileServer::serve(QTcpSocket *socket)
{
    // A hung server reads nothing and answers nothing; its sockets close with it.
    if (m_hung || socket->property("served").toBool())
        return;
    QByteArray head = socket->property("head").toByteArray() + socket->readAll();
    if (!head.contains("\r\n\r\n")) {
        socket->setProperty("head", head);
        return;
    }
    socket->setProperty("served", true);

    const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
    const QString path = line.size() == 3 ? QUrl::fromPercentEncoding(line[1]).mid(1) : QString();
    static const QRegularExpression rangeHeader(QStringLiteral("\r\nrange: *bytes=(\\d+)-"),
                                                QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch range = rangeHeader.match(QString::fromLatin1(head));
    requests.append({path, range.hasMatch() ? range.captured(1).toLongLong() : -1});

    // HTTP/1.1 only with byte ranges: an HTTP/1.0 server is the simplest kind, and FFmpeg
    // fetches HLS segments ahead on further connections from an HTTP/1.1 one.
    const QByteArray version = ranges ? "HTTP/1.1 " : "HTTP/1.0 ";
    QFile file(m_directory.filePath(path));
    if (path.contains(QLatin1String("..")) || !file.open(QIODevice::ReadOnly)) {
        socket->write(version + "404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray whole = file.readAll();
    const qint64 start = ranges && range.hasMatch() ? range.captured(1).toLongLong() : 0;
    if (start > whole.size()) {
        socket->write(version + "416 Range Not Satisfiable\r\nContent-Length: 0\r\n"
                                "Connection: close\r\n\r\n");
        socket->disconnectFromHost();
        return;
    }
    const QByteArray body = whole.mid(start);
    QByteArray header = start > 0 ? version + "206 Partial Content\r\nContent-Range: bytes " +
                                        QByteArray::number(start) + '-' +
                                        QByteArray::number(whole.size() - 1) + '/' +
                                        QByteArray::number(whole.size()) + "\r\n"
                                  : version + "200 OK\r\n";
    if (ranges)
        header += "Accept-Ranges: bytes\r\n";
    header +=
        "Content-Length: " + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n";
    socket->write(header);

    const auto broken = m_breaks.constFind(path);
    if (broken == m_breaks.cend()) {
        socket->write(body);
        socket->disconnectFromHost();
        return;
    }
    const Breakage breakage = *broken;
    m_breaks.erase(broken);
    socket->write(body.left(breakage.bytes));
    if (breakage.how == Break::Cut)
        socket->disconnectFromHost(); // once what was written has gone out
    else
        m_hung = true;
}
