#include "CatalogueClient.h"

#include "Settings.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <errmsg.h>
#include <memory>
#include <mysqld_error.h>

namespace CatalogueClient {

RecordSet::RecordSet(MYSQL_RES *result) : m_result(result)
{
    nextRow();
}

QByteArrayView RecordSet::field(QByteArrayView column) const
{
    if (!m_row)
        return {};
    const int count = static_cast<int>(mysql_num_fields(m_result.get()));
    const MYSQL_FIELD *fields = mysql_fetch_fields(m_result.get());
    const auto matches = [&](int i) {
        return i >= 0 && i < count &&
               column == QByteArrayView(fields[i].name, fields[i].name_length);
    };
    // A listing asks for the same column on every row.
    if (!matches(m_lastColumn)) {
        m_lastColumn = -1;
        for (int i = 0; i < count && m_lastColumn < 0; ++i)
            if (matches(i))
                m_lastColumn = i;
    }
    if (m_lastColumn < 0 || !m_row[m_lastColumn])
        return {};
    return QByteArrayView(m_row[m_lastColumn], static_cast<qsizetype>(m_lengths[m_lastColumn]));
}

void RecordSet::nextRow()
{
    if (!m_result)
        return;
    m_row = mysql_fetch_row(m_result.get());
    m_lengths = m_row ? mysql_fetch_lengths(m_result.get()) : nullptr;
}

namespace {

void setTlsOptions(MYSQL *c, const CatalogueSettings &settings)
{
    using Tls = CatalogueSettings::Tls;
    if (settings.tls == Tls::Off)
        return;
    // With this alone the library asks for TLS when the server offers it, and goes on
    // in plain text when it does not: "preferred". The stricter modes check the
    // cipher once connected.
    const my_bool on = 1;
    mysql_optionsv(c, MYSQL_OPT_SSL_ENFORCE, &on);
    if (settings.tls == Tls::Verify) {
        const QByteArray ca = settings.tlsCa.toLocal8Bit();
        mysql_optionsv(c, MYSQL_OPT_SSL_CA, ca.isEmpty() ? nullptr : ca.constData());
        mysql_optionsv(c, MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
    }
}

} // namespace

Connection connect(const CatalogueSettings &settings)
{
    Connection c(mysql_init(nullptr));
    if (!c)
        return c;
    // The library's defaults wait forever on a silent server; a desktop program must not.
    const unsigned int connectTimeout = settings.connectTimeout;
    const unsigned int ioTimeout = settings.readTimeout;
    // The library reads this one as an unsigned int: a my_bool leaves three bytes of
    // whatever follows it on the stack, which can switch LOCAL INFILE on.
    const unsigned int noLocalInfile = 0;
    // A title may be far longer than a column of the expected type would hold; the
    // server's own limit is the one that counts.
    const unsigned long maxPacket = 1UL << 30;
    mysql_optionsv(c.get(), MYSQL_OPT_CONNECT_TIMEOUT, &connectTimeout);
    mysql_optionsv(c.get(), MYSQL_OPT_READ_TIMEOUT, &ioTimeout);
    mysql_optionsv(c.get(), MYSQL_OPT_WRITE_TIMEOUT, &ioTimeout);
    mysql_optionsv(c.get(), MYSQL_OPT_LOCAL_INFILE, &noLocalInfile);
    mysql_optionsv(c.get(), MYSQL_OPT_MAX_ALLOWED_PACKET, &maxPacket);
    mysql_optionsv(c.get(), MYSQL_SET_CHARSET_NAME, "gbk");
    setTlsOptions(c.get(), settings);

    const QByteArray host = settings.host.toUtf8();
    const QByteArray user = settings.user.toUtf8();
    const QByteArray password = settings.password.toUtf8();
    const QByteArray database = settings.database.toUtf8();
    if (!mysql_real_connect(c.get(), host.constData(), user.constData(), password.constData(),
                            database.constData(), settings.port, nullptr, 0))
        c.reset();
    // The library falls back to plain text when the server's greeting offers no TLS,
    // as a man in the middle can arrange: where encryption is required, that is no
    // connection at all.
    else if (settings.tls >= CatalogueSettings::Tls::Required && !mysql_get_ssl_cipher(c.get()))
        c.reset();
    return c;
}

bool execute(MYSQL *connection, QByteArrayView statement)
{
    return connection && mysql_real_query(connection, statement.data(),
                                          static_cast<unsigned long>(statement.size())) == 0;
}

RecordSet useResult(MYSQL *connection)
{
    return RecordSet(connection ? mysql_use_result(connection) : nullptr);
}

bool failed(MYSQL *connection)
{
    return !connection || mysql_errno(connection) != 0;
}

namespace {

bool isConnectionGone(unsigned int error)
{
    switch (error) {
    // What the library says when a closed connection is used: an idle timeout
    // (wait_timeout), a KILL and a server that shut down all close it without a word,
    // and the next statement finds the socket closed...
    case CR_SERVER_GONE_ERROR:
    case CR_SERVER_LOST:
    // ...or, over TLS, the stream ended without its close_notify.
    case CR_SSL_CONNECTION_ERROR:
    // What the server says when it does have a word for it.
    case ER_CONNECTION_KILLED:
    case ER_SERVER_SHUTDOWN:
        return true;
    default:
        return false;
    }
}

} // namespace

bool connectionGone(MYSQL *connection)
{
    return connection && isConnectionGone(mysql_errno(connection));
}

void abandon(MYSQL *connection)
{
    if (connection)
        mariadb_cancel(connection);
}

namespace {

struct StatementClose
{
    void operator()(MYSQL_STMT *s) const noexcept { mysql_stmt_close(s); }
};

// One result column, read into a buffer that grows to the value's full length.
struct Column
{
    QByteArray buffer = QByteArray(256, Qt::Uninitialized);
    unsigned long length = 0;
    my_bool isNull = 0;
    my_bool truncated = 0;

    void bindTo(MYSQL_BIND &bind)
    {
        std::memset(&bind, 0, sizeof bind);
        bind.buffer_type = MYSQL_TYPE_STRING;
        bind.buffer = buffer.data();
        bind.buffer_length = static_cast<unsigned long>(buffer.size());
        bind.length = &length;
        bind.is_null = &isNull;
        bind.error = &truncated;
    }
};

// Whether the server says every column of the statement's result is text, as the
// catalogue's are. The library converts other types into our text buffers by what the
// server says of them: a column said to be a number gigabytes wide made it overflow the
// stack (libmariadb3 1:10.11.19).
bool resultIsText(MYSQL_STMT *stmt)
{
    const std::unique_ptr<MYSQL_RES, decltype(&mysql_free_result)> metadata(
        mysql_stmt_result_metadata(stmt), &mysql_free_result);
    if (!metadata)
        return false;
    const unsigned int count = mysql_num_fields(metadata.get());
    const MYSQL_FIELD *fields = mysql_fetch_fields(metadata.get());
    return fields && std::all_of(fields, fields + count, [](const MYSQL_FIELD &field) {
               switch (field.type) {
               case MYSQL_TYPE_VARCHAR:
               case MYSQL_TYPE_VAR_STRING:
               case MYSQL_TYPE_STRING:
               case MYSQL_TYPE_TINY_BLOB:
               case MYSQL_TYPE_BLOB:
               case MYSQL_TYPE_MEDIUM_BLOB:
               case MYSQL_TYPE_LONG_BLOB:
                   return true;
               default:
                   return false;
               }
           });
}

LookupStatus readFirstRow(MYSQL_STMT *stmt, QByteArrayView statement, QByteArrayView key,
                          Movie &movie)
{
    if (mysql_stmt_prepare(stmt, statement.data(), static_cast<unsigned long>(statement.size())) !=
        0)
        return LookupStatus::Failed;
    // The library reads as many parameters, and later writes as many columns, as the
    // server says the statement has: a server that says more than the one and the two
    // there are would have it read and write past the ends of ours.
    if (mysql_stmt_param_count(stmt) != 1)
        return LookupStatus::Failed;

    MYSQL_BIND param;
    std::memset(&param, 0, sizeof param);
    unsigned long keyLength = static_cast<unsigned long>(key.size());
    param.buffer_type = MYSQL_TYPE_STRING;
    param.buffer = const_cast<char *>(key.data());
    param.buffer_length = keyLength;
    param.length = &keyLength;
    if (mysql_stmt_bind_param(stmt, &param) != 0 || mysql_stmt_execute(stmt) != 0)
        return LookupStatus::Failed;

    std::array<Column, 2> columns;
    std::array<MYSQL_BIND, 2> binds;
    if (mysql_stmt_field_count(stmt) != columns.size() || !resultIsText(stmt))
        return LookupStatus::Failed;
    for (size_t i = 0; i < columns.size(); ++i)
        columns[i].bindTo(binds[i]);
    if (mysql_stmt_bind_result(stmt, binds.data()) != 0 || mysql_stmt_store_result(stmt) != 0)
        return LookupStatus::Failed;

    const int fetched = mysql_stmt_fetch(stmt);
    if (fetched == MYSQL_NO_DATA)
        return LookupStatus::NotFound;
    if (fetched != 0 && fetched != MYSQL_DATA_TRUNCATED)
        return LookupStatus::Failed;

    for (unsigned int i = 0; i < columns.size(); ++i) {
        Column &column = columns[i];
        if (column.isNull) {
            column.buffer.clear();
            continue;
        }
        if (column.length > static_cast<unsigned long>(column.buffer.size())) {
            // The first buffer was too small: fetch the whole value again into one that fits.
            column.buffer.resize(static_cast<qsizetype>(column.length));
            column.bindTo(binds[i]);
            if (mysql_stmt_fetch_column(stmt, &binds[i], i, 0) != 0)
                return LookupStatus::Failed;
        }
        column.buffer.truncate(static_cast<qsizetype>(column.length));
    }
    movie.name = std::move(columns[0].buffer);
    movie.url = std::move(columns[1].buffer);
    return LookupStatus::Found;
}

} // namespace

LookupStatus lookupFirstRow(MYSQL *connection, QByteArrayView statement, QByteArrayView key,
                            Movie &movie)
{
    if (!connection)
        return LookupStatus::Failed;
    std::unique_ptr<MYSQL_STMT, StatementClose> stmt(mysql_stmt_init(connection));
    if (!stmt)
        return LookupStatus::Failed;
    const LookupStatus status = readFirstRow(stmt.get(), statement, key, movie);
    // Read before the statement is closed: closing it clears the connection's error.
    if (status == LookupStatus::Failed && isConnectionGone(mysql_stmt_errno(stmt.get())))
        return LookupStatus::ConnectionGone;
    return status;
}

} // namespace CatalogueClient
