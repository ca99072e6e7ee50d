#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

enum class CatalogueError {
    ConnectFailed, // 00: no connection to the server
    CharsetFailed, // 01: the connection could not be switched to GBK
    QueryFailed,   // 02: the catalogue query failed
};

// The window as the catalogue routines see it. The real window implements it;
// tests use a recording fake.
class CatalogueView
{
public:
    virtual ~CatalogueView() = default;

    // Appends titles, GBK bytes as the server sent them, at the end of the list.
    virtual void appendTitles(const QList<QByteArray> &titles) = 0;
    // Lets pending window events run. False when the window is going away: the
    // caller must stop at once and must not touch the view again.
    virtual bool letEventsRun() = 0;
    // The selected entry's bytes as the server sent them.
    virtual QByteArray selectedTitle() const = 0;
    virtual void setCaption(const QString &caption) = 0;
    virtual void play(const QString &address) = 0;
    // A modal error box; returns when the user has dismissed it.
    virtual void showError(CatalogueError error) = 0;
    virtual void openWebPage(const QUrl &url) = 0;
};
