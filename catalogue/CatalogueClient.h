#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <memory>
#include <mysql.h>

struct CatalogueSettings;

// The few server operations the catalogue routines use, over MariaDB Connector/C.
// Handles are owned by unique_ptr so every path releases them.
namespace CatalogueClient {

struct MysqlClose
{
    void operator()(MYSQL *c) const noexcept { mysql_close(c); }
};
using Connection = std::unique_ptr<MYSQL, MysqlClose>;

// A query result with a cursor that starts on the first row, streamed from the
// server row by row as the cursor moves.
class RecordSet
{
public:
    RecordSet() = default;
    explicit RecordSet(MYSQL_RES *result);

    bool isValid() const { return m_result != nullptr; }
    bool hasRow() const { return m_row != nullptr; }
    // The current row's value of `column`, valid until the cursor moves; empty for
    // SQL NULL, no such column, or no current row.
    QByteArrayView field(QByteArrayView column) const;
    void nextRow();

private:
    struct ResultFree
    {
        void operator()(MYSQL_RES *r) const noexcept { mysql_free_result(r); }
    };
    std::unique_ptr<MYSQL_RES, ResultFree> m_result;
    MYSQL_ROW m_row = nullptr;
    unsigned long *m_lengths = nullptr;
    mutable int m_lastColumn = -1; // where the last looked-up column was found
};

// Null when no connection could be made.
Connection connect(const CatalogueSettings &settings);
// False on any failure, including a null connection.
bool execute(MYSQL *connection, QByteArrayView statement);
// Streams the last statement's result; an invalid RecordSet when it left none.
// When the cursor reaches the end, `failed(connection)` tells whether the stream
// broke off.
RecordSet useResult(MYSQL *connection);
bool failed(MYSQL *connection);
// Whether the last statement on `connection` failed because the connection is no more
// (closed by the server, a proxy or the network while it was idle, or killed) rather
// than for anything it asked.
bool connectionGone(MYSQL *connection);
// Makes every further read on the connection fail at once, so that an unfinished
// streamed result is let go without reading the rest of it.
void abandon(MYSQL *connection);

struct Movie
{
    QByteArray name;
    QByteArray url;
};
enum class LookupStatus {
    Found,
    NotFound,
    Failed,
    ConnectionGone, // failed as connectionGone() says
};
// Runs `statement` (one `?` placeholder) with `key` bound as its parameter, exact
// bytes and length, and reads the first row's first two columns whole.
LookupStatus lookupFirstRow(MYSQL *connection, QByteArrayView statement, QByteArrayView key,
                            Movie &movie);

} // namespace CatalogueClient
