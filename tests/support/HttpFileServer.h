#pragma once

#include <QDir>
#include <QHash>
#include <QList>
#include <QStringList>
#include <QTcpServer>

// An HTTP server on 127.0.0.1 that serves the files of one directory, one request per
// connection, and records each request. HTTP/1.0 without byte ranges, like the simplest
// real servers, unless asked for them (then HTTP/1.1); and it breaks on demand: the
// first response for a path can stop part-way, as a dropped connection does.
class HttpFileServer : public QTcpServer
{
    Q_OBJECT
public:
    enum class Break {
        Cut,  // the connection closes; later requests are served
        Hang, // the connection stays open and silent; no request is answered any more
    };
    Q_ENUM(Break)
    struct Request
    {
        QString path;
        qint64 rangeStart = -1; // -1: no Range header
    };

    explicit HttpFileServer(const QString &directory, QObject *parent = nullptr);
    bool start();
    QString url(const QString &path) const;
    // The first response for `path` stops after `bytes` bytes of its body.
    void breakFirst(const QString &path, qint64 bytes, Break how);
    // The paths asked for, in order.
    QStringList paths() const;
    // Off: every answer is the whole file with 200 and no Accept-Ranges. On: a Range
    // header is answered with the rest of the file from there, 206.
    bool ranges = false;
    QList<Request> requests;

private:
    struct Breakage
    {
        qint64 bytes;
        Break how;
    };
    void serve(QTcpSocket *socket);
    QDir m_directory;
    QHash<QString, Breakage> m_breaks;
    bool m_hung = false;
};
