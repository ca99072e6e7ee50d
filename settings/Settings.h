#pragma once

#include <QString>
#include <QUrl>

// The character set the catalogue's connection is switched to, in which titles and
// addresses then travel.
enum class Charset {
    Gbk,     // GBK (code page 936): "set names gbk"
    Utf8mb4, // UTF-8, every Unicode character: "set names utf8mb4"
};

// Where the catalogue lives and which page the publisher wants opened after a
// listing.
struct CatalogueSettings
{
    // How the connection to the catalogue is encrypted.
    enum class Tls {
        Off,       // never
        Preferred, // when the server offers it; plain text otherwise
        Required,  // always; a server that does not offer it counts as unreachable
        Verify,    // always, with the certificate checked against `tlsCa` and the host name
    };

    // Handed to the client library as it is: it may be a comma-separated list of
    // hosts, tried in turn.
    QString host = QStringLiteral("127.0.0.1");
    quint16 port = 3306;
    QString user = QStringLiteral("root");
    QString password = QStringLiteral("quondamel583061");
    QString database = QStringLiteral("video");
    // An empty address opens no page.
    QUrl homeUrl = QUrl(QStringLiteral("http://www.vormila.com/"));
    // Seconds: how long to wait for a server to answer a connection, and for the
    // next bytes of a reply.
    unsigned int connectTimeout = 5;
    unsigned int readTimeout = 30;
    Tls tls = Tls::Preferred;
    QString tlsCa;
    Charset charset = Charset::Gbk;
    // A listing stops after this many titles, or 2 GiB of them (MaxTitleBytes), and keeps
    // what it listed: a server that sends titles without end cannot take the memory.
    unsigned int maxTitles = 10000000;
    static constexpr qint64 MaxTitleBytes = qint64(2) << 30;
};

// How the playback engine is started. The library and the audio output come from the
// environment alone (VORMILA_MPV_LIBRARY, VORMILA_AUDIO_OUTPUT), for packagers and test
// machines; hardware decoding is a setting like the others.
struct EngineSettings
{
    // Hardware decoding, as the engine names it: "auto-safe" (what it knows works,
    // software where no device does), "no", or one of the decoders of hardwareDecoders().
    QString hwdec = QStringLiteral("auto-safe");
    static const QStringList &hardwareDecoders();
    // A network title on which no byte arrives for this long ends (a slow one does not).
    unsigned int networkTimeout = 20;

    // The engine's library: a path or a file name; empty for the one the program was
    // built against.
    QString library;
    // The engine's audio output ("null" on a machine with no sound device); empty to
    // let the engine choose.
    QString audioOutput;

    static EngineSettings fromEnvironment();
};

// How titles are played.
struct PlayerSettings
{
    // Of the renditions an adaptive stream (HLS) offers, play the best of at most this
    // many bits per second; 0: the best there is.
    quint64 maxBitrate = 0;
    EngineSettings engine = EngineSettings::fromEnvironment();
};

// Every setting. Defaults are the program's built-in values; the INI file player.conf
// in Places::settingsFolder() ([catalogue] and [player] sections) overrides
// them, and VORMILA_* environment variables override both. A value that does not
// parse, or is out of range, keeps the layer below.
struct Settings
{
    CatalogueSettings catalogue;
    PlayerSettings player;
    // The settings file, when it holds a password and others than its owner may read
    // it: that password is not used (the built-in one or the environment's is), as a
    // password in a file anyone can read is no secret.
    QString exposedPasswordFile;

    static QString configFilePath();
    // `filePath` is the settings file to read (the command line's --config names another).
    static Settings load(const QString &filePath = configFilePath());
};
