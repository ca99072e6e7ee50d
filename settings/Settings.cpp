#include "Settings.h"

#include "FilePrivacy.h"
#include "Places.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <climits>

namespace {

// A value that does not parse, or is out of range, leaves the setting alone.
template <typename T> void readNumber(const QString &text, T &value, uint min, uint max)
{
    bool ok = false;
    const uint number = text.toUInt(&ok);
    if (ok && number >= min && number <= max)
        value = static_cast<T>(number);
}

void readTls(const QString &text, CatalogueSettings::Tls &tls)
{
    using Tls = CatalogueSettings::Tls;
    static const std::pair<QLatin1String, Tls> names[] = {
        {QLatin1String("off"), Tls::Off},
        {QLatin1String("preferred"), Tls::Preferred},
        {QLatin1String("required"), Tls::Required},
        {QLatin1String("verify"), Tls::Verify},
    };
    for (const auto &[name, value] : names)
        if (text.trimmed().compare(name, Qt::CaseInsensitive) == 0)
            tls = value;
}

// An unset variable leaves the value alone; a set but empty one counts (an empty
// VORMILA_HOME_URL switches the page off).
void readEnv(const char *name, QString &value)
{
    if (qEnvironmentVariableIsSet(name))
        value = qEnvironmentVariable(name);
}

void readCharset(const QString &text, Charset &charset)
{
    const QString name = text.trimmed();
    if (name.compare(QLatin1String("gbk"), Qt::CaseInsensitive) == 0)
        charset = Charset::Gbk;
    else if (name.compare(QLatin1String("utf8mb4"), Qt::CaseInsensitive) == 0)
        charset = Charset::Utf8mb4;
}

void readHwdec(const QString &text, QString &hwdec)
{
    const QString name = text.trimmed().toLower();
    if (EngineSettings::hardwareDecoders().contains(name))
        hwdec = name;
}

} // namespace

const QStringList &EngineSettings::hardwareDecoders()
{
    // mpv's choices: its lists, and each decoder direct or copying back, those of Linux
    // (VA-API, VDPAU, DRM) and of Windows (Direct3D 11, DXVA2) alike. The settings file
    // may travel between the two, and the engine plays in software where a decoder
    // named has no device.
    static const QStringList names{
        QStringLiteral("no"),          QStringLiteral("auto-safe"),  QStringLiteral("auto"),
        QStringLiteral("auto-copy"),   QStringLiteral("vaapi"),      QStringLiteral("vaapi-copy"),
        QStringLiteral("vdpau"),       QStringLiteral("vdpau-copy"), QStringLiteral("nvdec"),
        QStringLiteral("nvdec-copy"),  QStringLiteral("cuda"),       QStringLiteral("cuda-copy"),
        QStringLiteral("drm"),         QStringLiteral("drm-copy"),   QStringLiteral("vulkan"),
        QStringLiteral("vulkan-copy"), QStringLiteral("d3d11va"),    QStringLiteral("d3d11va-copy"),
        QStringLiteral("dxva2"),       QStringLiteral("dxva2-copy"),
    };
    return names;
}

EngineSettings EngineSettings::fromEnvironment()
{
    EngineSettings settings;
    settings.library = qEnvironmentVariable("VORMILA_MPV_LIBRARY");
    settings.audioOutput = qEnvironmentVariable("VORMILA_AUDIO_OUTPUT");
    return settings;
}

QString Settings::configFilePath()
{
    return Places::settingsFolder() + QStringLiteral("/player.conf");
}

Settings Settings::load(const QString &filePath)
{
    Settings settings;
    CatalogueSettings &s = settings.catalogue;
    // Each setting: its section and key in the file, its variable, and the text it
    // starts from.
    QString host = s.host, port, user = s.user, password = s.password, database = s.database,
            home = s.homeUrl.toString(), connectTimeout, readTimeout, tls, tlsCa, charset,
            maxBitrate, hwdec, networkTimeout, maxTitles;
    const struct
    {
        const char *key;
        const char *variable;
        QString &value;
    } entries[] = {
        {"catalogue/host", "VORMILA_DB_HOST", host},
        {"catalogue/port", "VORMILA_DB_PORT", port},
        {"catalogue/user", "VORMILA_DB_USER", user},
        {"catalogue/password", "VORMILA_DB_PASSWORD", password},
        {"catalogue/database", "VORMILA_DB_NAME", database},
        {"catalogue/home_url", "VORMILA_HOME_URL", home},
        {"catalogue/connect_timeout", "VORMILA_DB_CONNECT_TIMEOUT", connectTimeout},
        {"catalogue/read_timeout", "VORMILA_DB_READ_TIMEOUT", readTimeout},
        {"catalogue/tls", "VORMILA_DB_TLS", tls},
        {"catalogue/tls_ca", "VORMILA_DB_TLS_CA", tlsCa},
        {"catalogue/charset", "VORMILA_DB_CHARSET", charset},
        {"catalogue/max_titles", "VORMILA_DB_MAX_TITLES", maxTitles},
        {"player/max_bitrate", "VORMILA_MAX_BITRATE", maxBitrate},
        {"player/hwdec", "VORMILA_HWDEC", hwdec},
        {"player/network_timeout", "VORMILA_NETWORK_TIMEOUT", networkTimeout},
    };

    const QSettings file(filePath, QSettings::IniFormat);
    const QFileInfo info(filePath);
    const bool exposed = FilePrivacy::isReadableByOthers(filePath);
    for (const auto &entry : entries) {
        const QString key = QLatin1String(entry.key);
        if (!file.contains(key))
            continue;
        if (exposed && &entry.value == &password) {
            settings.exposedPasswordFile = info.absoluteFilePath();
            continue;
        }
        // QSettings reads an unquoted value with commas (a list of hosts) as a list.
        const QVariant value = file.value(key);
        entry.value = value.typeId() == QMetaType::QStringList
                          ? value.toStringList().join(QLatin1Char(','))
                          : value.toString();
    }
    // A bad value in the environment must not wipe out a good one from the file:
    // numbers and modes are parsed after each layer.
    const auto parse = [&] {
        readNumber(port, s.port, 1, 65535);
        readNumber(connectTimeout, s.connectTimeout, 1, 3600);
        readNumber(readTimeout, s.readTimeout, 1, 3600);
        readTls(tls, s.tls);
        readCharset(charset, s.charset);
        readNumber(maxTitles, s.maxTitles, 1, 1000000000);
        // The engine takes a bit rate up to INT_MAX; 0 lifts the cap.
        readNumber(maxBitrate, settings.player.maxBitrate, 0, INT_MAX);
        readHwdec(hwdec, settings.player.engine.hwdec);
        readNumber(networkTimeout, settings.player.engine.networkTimeout, 1, 3600);
    };
    parse();
    for (const auto &entry : entries)
        readEnv(entry.variable, entry.value);
    parse();

    s.host = host;
    s.user = user;
    s.password = password;
    s.database = database;
    s.homeUrl = QUrl(home);
    s.tlsCa = tlsCa;
    return settings;
}
