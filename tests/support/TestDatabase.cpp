#include "TestDatabase.h"

#include "HostProcess.h"

#include <QFile>
#include <QtTest>
#include <optional>

bool TestDatabase::available(QString *why)
{
    for (const char *name :
         {"VORMILA_TEST_DB_SOCKET", "VORMILA_DB_PORT", "VORMILA_DB_USER", "VORMILA_DB_PASSWORD"}) {
        if (qEnvironmentVariableIsEmpty(name)) {
            *why = QStringLiteral("%1 is not set: run the tests with scripts/test")
                       .arg(QLatin1String(name));
            return false;
        }
    }
    return true;
}

namespace {

// What root's client prints for `sql`, tab-separated with no column names; nothing on
// error.
std::optional<QByteArray> runAsRoot(const QString &sql, const QString &socket)
{
    HostProcess client;
    client.start(QStringLiteral("mariadb"),
                 {QStringLiteral("--no-defaults"), QStringLiteral("--user=root"),
                  QStringLiteral("--socket=") +
                      (socket.isEmpty() ? qEnvironmentVariable("VORMILA_TEST_DB_SOCKET") : socket),
                  QStringLiteral("--default-character-set=utf8mb4"), QStringLiteral("--batch"),
                  QStringLiteral("--skip-column-names")});
    if (!client.waitForStarted()) {
        qWarning("cannot start the mariadb client");
        return {};
    }
    client.write(sql.toUtf8());
    client.closeWriteChannel();
    if (!client.waitForFinished(120000)) {
        qWarning("fixture SQL did not finish within 2 minutes");
        client.kill();
        client.waitForFinished();
        return {};
    }
    if (!client.succeeded()) {
        qWarning("fixture SQL failed: %s", client.readAllStandardError().constData());
        return {};
    }
    return client.readAllStandardOutput();
}

} // namespace

bool TestDatabase::run(const QString &sql, const QString &socket)
{
    return runAsRoot(sql, socket).has_value();
}

QString TestDatabase::value(const QString &sql, const QString &socket)
{
    const std::optional<QByteArray> out = runAsRoot(sql, socket);
    if (!out)
        return {};
    return QString::fromUtf8(out->left(out->indexOf('\n')).split('\t').value(0));
}

QString TestDatabase::movieTable()
{
    QFile file(QStringLiteral(VORMILA_TEST_SUPPORT_DIR "/movie.sql"));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

bool TestDatabase::createCatalogue(const QString &name, const QList<Row> &rows,
                                   const QString &socket)
{
    QString sql =
        QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1`; USE `%1`;").arg(name) +
        movieTable();
    for (const Row &row : rows)
        sql += QStringLiteral("INSERT INTO movie VALUES (%1, %2);").arg(row.name, row.url);
    return run(sql, socket);
}

bool TestDatabase::createNumbered(const QString &name, int count)
{
    // The Sequence engine makes a million rows in about a second.
    return run(
        QStringLiteral("DROP DATABASE IF EXISTS `%1`; CREATE DATABASE `%1`; USE `%1`;").arg(name) +
        movieTable() +
        QStringLiteral("INSERT INTO movie SELECT CONCAT('电影', seq), CONCAT('u-', seq)"
                       " FROM seq_1_to_%1;")
            .arg(count));
}

CatalogueSettings TestDatabase::settings(const QString &name, const QString &homeUrl)
{
    CatalogueSettings s;
    s.host = QStringLiteral("127.0.0.1");
    s.port = static_cast<quint16>(qEnvironmentVariableIntValue("VORMILA_DB_PORT"));
    s.user = qEnvironmentVariable("VORMILA_DB_USER");
    s.password = qEnvironmentVariable("VORMILA_DB_PASSWORD");
    s.database = name;
    s.homeUrl = QUrl(homeUrl);
    return s;
}
