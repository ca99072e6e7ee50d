// A client of the cross-built Connector/C: connects over TCP, with TLS when given a
// CA (the server's certificate verified against it and its name), and reads the
// row `SELECT title FROM probe`, which must be the text below in utf8mb4.
//
//   mariadb-client HOST PORT USER PASSWORD DATABASE [CA]
//
// Exits 0 when the row is right (and, with a CA, the server says the connection is
// encrypted), 1 for a wrong row or a plain connection where TLS was asked, 2 when it
// cannot connect.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mysql.h>
#include <string>

namespace {

struct MysqlClose
{
    void operator()(MYSQL *c) const noexcept { mysql_close(c); }
};
struct ResultFree
{
    void operator()(MYSQL_RES *r) const noexcept { mysql_free_result(r); }
};
using Connection = std::unique_ptr<MYSQL, MysqlClose>;
using Result = std::unique_ptr<MYSQL_RES, ResultFree>;

// Four bytes in UTF-8 for the last character: only utf8mb4 carries it whole.
constexpr const char expected[] = "星际穿越 🎬";

// Column COLUMN of the one row QUERY gives, empty when there is none.
std::string queryText(MYSQL *connection, const char *query, unsigned int column)
{
    if (mysql_query(connection, query))
        return {};
    Result result(mysql_store_result(connection));
    MYSQL_ROW row =
        result && mysql_num_fields(result.get()) > column ? mysql_fetch_row(result.get()) : nullptr;
    const unsigned long *lengths = row ? mysql_fetch_lengths(result.get()) : nullptr;
    return lengths ? std::string(row[column], lengths[column]) : std::string();
}

// The status, said as the last line too: under a Wine that cannot run the program at
// all (a 64-bit Wine given a 32-bit one) the exit status is 0 and nothing is printed.
int finish(int status)
{
    std::printf("exit %d\n", status);
    return status;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 6 && argc != 7) {
        std::fprintf(stderr, "usage: %s HOST PORT USER PASSWORD DATABASE [CA]\n", argv[0]);
        return finish(2);
    }
    const char *ca = argc == 7 ? argv[6] : nullptr;
    Connection connection(mysql_init(nullptr));
    const unsigned int protocol = MYSQL_PROTOCOL_TCP;
    mysql_optionsv(connection.get(), MYSQL_OPT_PROTOCOL, &protocol);
    mysql_optionsv(connection.get(), MYSQL_SET_CHARSET_NAME, "utf8mb4");
    if (ca) {
        const my_bool on = 1;
        mysql_optionsv(connection.get(), MYSQL_OPT_SSL_CA, ca);
        mysql_optionsv(connection.get(), MYSQL_OPT_SSL_VERIFY_SERVER_CERT, &on);
        mysql_optionsv(connection.get(), MYSQL_OPT_SSL_ENFORCE, &on);
    }
    if (!mysql_real_connect(connection.get(), argv[1], argv[3], argv[4], argv[5],
                            static_cast<unsigned int>(std::atoi(argv[2])), nullptr, 0)) {
        std::printf("connect: %s\n", mysql_error(connection.get()));
        return finish(2);
    }
    // The server's word for the cipher: Connector/C on Schannel names none.
    const std::string cipher = queryText(connection.get(), "SHOW STATUS LIKE 'Ssl_cipher'", 1);
    std::printf("connected to %s, %s\n", mysql_get_server_info(connection.get()),
                cipher.empty() ? "no TLS" : cipher.c_str());
    if (ca && cipher.empty())
        return finish(1);

    if (mysql_query(connection.get(), "SELECT title FROM probe")) {
        std::printf("query: %s\n", mysql_error(connection.get()));
        return finish(1);
    }
    Result result(mysql_store_result(connection.get()));
    MYSQL_ROW row = result ? mysql_fetch_row(result.get()) : nullptr;
    const unsigned long *lengths = row ? mysql_fetch_lengths(result.get()) : nullptr;
    const bool right = lengths && lengths[0] == std::strlen(expected) &&
                       std::memcmp(row[0], expected, lengths[0]) == 0 &&
                       !mysql_fetch_row(result.get());
    std::printf("row: %.*s %s\n", lengths ? int(lengths[0]) : 0, row ? row[0] : "",
                right ? "ok" : "WRONG");
    return finish(right ? 0 : 1);
}
