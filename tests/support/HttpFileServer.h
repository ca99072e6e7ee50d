#pragma once

#include <QDir>
#include <QStringList>
#include <QTcpServer>

// A plain HTTP/1.0 server on 127.0.0.1 that serves the files of one directory, with
// no byte ranges (like the simplest real servers), and records each request path.
class HttpFileServer : public QTcpServer
{
    Q_OBJECT
public:
    explicit HttpFileServer(const QString &directory, QObject *parent = nullptr);
    bool start();
    QString url(const QString &path) const;
    QStringList requests;

private:
    void serve(QTcpSocket *socket);
    QDir m_directory;
};
