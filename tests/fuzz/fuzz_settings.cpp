// The settings file and the environment: random INI text and values. Loading never
// fails, and every setting is one its users can take; a value that does not parse, or
// is out of range, leaves the layer below. Input: the file's text, then NUL-separated
// environment values, each after a byte that picks its variable.

#include "FuzzInput.h"
#include "Settings.h"

#include <QFile>
#include <QTemporaryDir>
#include <array>
#include <climits>
#include <cstdlib>
#include <string>

namespace {

const char *const Variables[] = {
    "VORMILA_DB_HOST",
    "VORMILA_DB_PORT",
    "VORMILA_DB_USER",
    "VORMILA_DB_PASSWORD",
    "VORMILA_DB_NAME",
    "VORMILA_HOME_URL",
    "VORMILA_DB_CONNECT_TIMEOUT",
    "VORMILA_DB_READ_TIMEOUT",
    "VORMILA_DB_TLS",
    "VORMILA_DB_TLS_CA",
    "VORMILA_DB_CHARSET",
    "VORMILA_MAX_BITRATE",
};

// A port as anyone would write it: decimal digits only, 1 to 65535.
bool isPlainPort(const QByteArray &text)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const char c : text)
        if (c < '0' || c > '9')
            return false;
    const int port = text.toInt();
    return port >= 1 && port <= 65535;
}

// Sets variable WHICH to VALUE. Not with setenv: glibc keeps a copy of every value setenv
// is ever given, for good, so millions of inputs would leave millions of copies.
// Each variable's text is a buffer of the target's own, reused from input to input, that
// putenv puts in the environment as it is; it leaves the environment before it changes,
// as a new value may move it.
void setVariable(std::size_t which, const QByteArray &value)
{
    static std::array<std::string, std::size(Variables)> texts;
    std::string &text = texts[which];
    qunsetenv(Variables[which]);
    text.assign(Variables[which]).append(1, '=').append(value.constData(), value.size());
    putenv(text.data());
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static QTemporaryDir dir;
    // A file of its own for each input: QSettings keeps what it read of a file, and reads
    // it again only if its size or its time to the millisecond changed, which two inputs
    // a fraction of a millisecond apart may not do.
    static quint64 inputs = 0;
    const QString path = dir.filePath(QStringLiteral("player-%1.conf").arg(inputs++));
    const QList<QByteArray> parts = size > 0 ? partsOf(data, size) : QList<QByteArray>{{}};
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            finding("cannot write the settings file");
        file.write(parts.first());
    }
    for (const char *variable : Variables)
        qunsetenv(variable);
    QByteArray port;
    for (qsizetype i = 1; i < parts.size(); ++i) {
        if (parts[i].isEmpty())
            continue;
        const std::size_t which = static_cast<unsigned char>(parts[i][0]) % std::size(Variables);
        const QByteArray value = parts[i].sliced(1);
        setVariable(which, value);
        if (qstrcmp(Variables[which], "VORMILA_DB_PORT") == 0)
            port = value;
    }

    const Settings settings = Settings::load(path);
    const CatalogueSettings &s = settings.catalogue;
    FUZZ_CHECK(s.port >= 1);
    FUZZ_CHECK(s.connectTimeout >= 1 && s.connectTimeout <= 3600);
    FUZZ_CHECK(s.readTimeout >= 1 && s.readTimeout <= 3600);
    FUZZ_CHECK(s.tls == CatalogueSettings::Tls::Off || s.tls == CatalogueSettings::Tls::Preferred ||
               s.tls == CatalogueSettings::Tls::Required ||
               s.tls == CatalogueSettings::Tls::Verify);
    FUZZ_CHECK(s.charset == Charset::Gbk || s.charset == Charset::Utf8mb4);
    FUZZ_CHECK(settings.player.maxBitrate <= static_cast<quint64>(INT_MAX));
    // A good value in the environment is the one taken, whatever the file says.
    if (isPlainPort(port))
        FUZZ_CHECK(s.port == port.toInt());
    QFile::remove(path);
    return 0;
}
