#include "CatalogueSettings.h"

#include <QSettings>
#include <QStandardPaths>

namespace {

void readPort(const QString &text, quint16 &port)
{
    bool ok = false;
    const uint value = text.toUInt(&ok);
    if (ok && value > 0 && value <= 65535)
        port = static_cast<quint16>(value);
}

// An unset variable leaves the value alone; a set but empty one counts (an empty
// VORMILA_HOME_URL switches the page off).
void readEnv(const char *name, QString &value)
{
    if (qEnvironmentVariableIsSet(name))
        value = qEnvironmentVariable(name);
}

} // namespace

QString CatalogueSettings::configFilePath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/vormila/player.conf");
}

CatalogueSettings CatalogueSettings::load()
{
    CatalogueSettings s;
    QString port;
    QString home = s.homeUrl.toString();

    const QSettings file(configFilePath(), QSettings::IniFormat);
    s.host = file.value(QStringLiteral("catalogue/host"), s.host).toString();
    port = file.value(QStringLiteral("catalogue/port")).toString();
    s.user = file.value(QStringLiteral("catalogue/user"), s.user).toString();
    s.password = file.value(QStringLiteral("catalogue/password"), s.password).toString();
    s.database = file.value(QStringLiteral("catalogue/database"), s.database).toString();
    home = file.value(QStringLiteral("catalogue/home_url"), home).toString();
    readPort(port, s.port);

    readEnv("VORMILA_DB_HOST", s.host);
    port.clear();
    readEnv("VORMILA_DB_PORT", port);
    readPort(port, s.port);
    readEnv("VORMILA_DB_USER", s.user);
    readEnv("VORMILA_DB_PASSWORD", s.password);
    readEnv("VORMILA_DB_NAME", s.database);
    readEnv("VORMILA_HOME_URL", home);
    s.homeUrl = QUrl(home);
    return s;
}
