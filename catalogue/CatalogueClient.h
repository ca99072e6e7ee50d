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

// A result fetched whole to the client, with a cursor that starts on the first row.
class RecordSet
{
public:
    RecordSet() = default;
    explicit RecordSet(MYSQL_RES *result);

    bool isValid() const { return m_result != nullptr; }
    quint64 rowCount() const;
    // Stores the current row's value of `column` into `value` (SQL NULL as empty).
    // False when there is no current row or no such column; `value` is then empty.
    bool readField(QByteArrayView column, QByteArray &value) const;
    void nextRow();

private:
    struct ResultFree
    {
        void operator()(MYSQL_RES *r) const noexcept { mysql_free_result(r); }
    };
    std::unique_ptr<MYSQL_RES, ResultFree> m_result;
    MYSQL_ROW m_row = nullptr;
    unsigned long *m_lengths = nullptr;
};

// Null when no connection could be made.
Connection connect(const CatalogueSettings &settings);
// False on any failure, including a null connection.
bool execute(MYSQL *connection, QByteArrayView statement);
// An invalid RecordSet when the last statement left no result to fetch.
RecordSet storeResult(MYSQL *connection);

struct Movie
{
    QByteArray name;
    QByteArray url;
};
enum class LookupStatus { Found, NotFound, Failed };
// Runs `statement` (one `?` placeholder) with `key` bound as its parameter, exact
// bytes and length, and reads the first row's first two columns whole.
LookupStatus lookupFirstRow(MYSQL *connection, QByteArrayView statement, QByteArrayView key,
                            Movie &movie);

} // namespace CatalogueClient
