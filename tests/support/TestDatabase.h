#pragma once

#include "Settings.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The private MariaDB server that scripts/test starts (see scripts/testdb). Fixtures
// are written as root over the server's socket; the program under test connects
// over TCP with its own read-only account, as it does in real life.
class TestDatabase
{
public:
    // False, with the reason in `why`, when the test server's environment is missing.
    static bool available(QString *why);

    // Runs SQL (UTF-8 text) as root over `socket` (the test server's unless given);
    // false, with the reason printed, on error.
    static bool run(const QString &sql, const QString &socket = {});
    // The first column of the first row `sql` returns, run as run() does; a null string
    // on error.
    static QString value(const QString &sql, const QString &socket = {});

    // Creates database `name` (dropped first) with the catalogue table, and fills it
    // with rows given as SQL expressions, e.g. "'Alien'" or "X'D0C7'" or "NULL".
    struct Row
    {
        QString name;
        QString url;
    };
    static bool createCatalogue(const QString &name, const QList<Row> &rows,
                                const QString &socket = {});
    // Creates database `name` with `count` titles, 电影1 to 电影<count>, each with the
    // address u-<its number>, in that order.
    static bool createNumbered(const QString &name, int count);
    // The SQL that makes the catalogue's table in the current database (movie.sql).
    static QString movieTable();

    // Connection settings of the program's account for database `name`, with no
    // home page unless one is given.
    static CatalogueSettings settings(const QString &name, const QString &homeUrl = {});
};
