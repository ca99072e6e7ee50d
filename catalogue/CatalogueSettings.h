#pragma once

#include <QString>
#include <QUrl>

// Where the catalogue lives and which page the publisher wants opened after a
// listing. Defaults are the program's built-in values; the INI file
// $XDG_CONFIG_HOME/vormila/player.conf overrides them, and VORMILA_* environment
// variables override both.
struct CatalogueSettings
{
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 3306;
    QString user = QStringLiteral("root");
    QString password = QStringLiteral("quondamel583061");
    QString database = QStringLiteral("video");
    // An empty address opens no page.
    QUrl homeUrl = QUrl(QStringLiteral("http://www.vormila.com/"));

    static QString configFilePath();
    static CatalogueSettings load();
};
