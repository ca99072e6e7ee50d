#pragma once

#include <QDesktopServices>
#include <QList>
#include <QObject>
#include <QUrl>

// Stands in for the desktop's web browser for as long as it exists: QDesktopServices
// hands it the http addresses the program opens, and it notes each one.
class BrowserSpy : public QObject
{
    Q_OBJECT
public:
    BrowserSpy() { QDesktopServices::setUrlHandler(QStringLiteral("http"), this, "open"); }
    ~BrowserSpy() override { QDesktopServices::unsetUrlHandler(QStringLiteral("http")); }

    QList<QUrl> opened;

public Q_SLOTS:
    void open(const QUrl &url) { opened.append(url); }
};
