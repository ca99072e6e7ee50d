// The floor under the listing: the same rows over the same kind of connection
// (TCP to 127.0.0.1, GBK), fetched whole with mysql_store_result and walked row by
// row, with nothing else around it. Prints one JSON line.
//
//   bench_fetch ROWS      connection from VORMILA_DB_HOST/PORT/USER/PASSWORD/NAME

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mysql.h>
#include <string>

namespace {

double nowMs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

const char *env(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

long statusKiB(const char *key)
{
    FILE *status = std::fopen("/proc/self/status", "r");
    if (!status)
        return -1;
    char line[256];
    long value = -1;
    const size_t length = std::strlen(key);
    while (std::fgets(line, sizeof line, status)) {
        if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
            value = std::strtol(line + length + 1, nullptr, 10);
            break;
        }
    }
    std::fclose(status);
    return value;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bench_fetch ROWS\n");
        return 2;
    }
    const unsigned long long expected = std::strtoull(argv[1], nullptr, 10);

    const double start = nowMs();
    // The catalogue's character set, as the player would be told it.
    const char *charset = std::getenv("VORMILA_DB_CHARSET");
    const bool utf8 = charset && std::strcmp(charset, "utf8mb4") == 0;
    MYSQL *c = mysql_init(nullptr);
    mysql_optionsv(c, MYSQL_SET_CHARSET_NAME, utf8 ? "utf8mb4" : "gbk");
    if (!mysql_real_connect(c, env("VORMILA_DB_HOST"), env("VORMILA_DB_USER"),
                            env("VORMILA_DB_PASSWORD"), env("VORMILA_DB_NAME"),
                            static_cast<unsigned>(std::atoi(env("VORMILA_DB_PORT"))), nullptr, 0)) {
        std::fprintf(stderr, "bench_fetch: %s\n", mysql_error(c));
        return 1;
    }
    const char *names = utf8 ? "set names utf8mb4" : "set names gbk";
    const char query[] = "select movie_name from movie";
    if (mysql_real_query(c, names, std::strlen(names)) != 0 ||
        mysql_real_query(c, query, sizeof query - 1) != 0) {
        std::fprintf(stderr, "bench_fetch: %s\n", mysql_error(c));
        return 1;
    }
    const double queried = nowMs();
    MYSQL_RES *result = mysql_store_result(c);
    if (!result) {
        std::fprintf(stderr, "bench_fetch: %s\n", mysql_error(c));
        return 1;
    }
    const double stored = nowMs();
    unsigned long long rows = 0, bytes = 0;
    while (MYSQL_ROW row = mysql_fetch_row(result)) {
        const unsigned long *lengths = mysql_fetch_lengths(result);
        if (row[0])
            bytes += lengths[0];
        ++rows;
    }
    const double walked = nowMs();
    const long hwm = statusKiB("VmHWM");
    mysql_free_result(result);
    mysql_close(c);

    if (rows != expected) {
        std::fprintf(stderr, "bench_fetch: fetched %llu rows, expected %llu\n", rows, expected);
        return 1;
    }
    std::printf("{\"rows\": %llu, \"bytes\": %llu, \"wall_ms\": %.3f, \"query_ms\": %.3f, "
                "\"store_ms\": %.3f, \"walk_ms\": %.3f, \"hwm_kib\": %ld}\n",
                rows, bytes, walked - start, queried - start, stored - queried, walked - stored,
                hwm);
    return 0;
}
