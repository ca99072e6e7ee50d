// The address gate: every address it lets through to the engine is one of the kinds
// allowed, as described here a second time, independently. Input: the address, UTF-8.

#include "AddressGate.h"
#include "FuzzInput.h"

#include <QStringList>

namespace {

// No control character; then an absolute path, or SCHEME: with a scheme of the list (any
// case), and for all but file: an authority (//) naming a host.
bool allowed(const QString &address)
{
    for (const QChar c : address)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    if (address.startsWith(QLatin1Char('/')))
        return true;
    const qsizetype colon = address.indexOf(QLatin1Char(':'));
    if (colon <= 0)
        return false;
    const QString scheme = address.first(colon).toLower();
    static const QStringList network = {
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
        QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("mms"),   QStringLiteral("mmsh"),  QStringLiteral("mmst"),
    };
    if (scheme == QLatin1String("file"))
        return true;
    if (!network.contains(scheme))
        return false;
    const QString rest = address.sliced(colon + 1);
    if (!rest.startsWith(QLatin1String("//")))
        return false;
    // The authority runs to the first / ? or #; the host is what follows any user
    // information and precedes any port.
    QString authority = rest.sliced(2);
    for (const QChar end : {u'/', u'?', u'#'}) {
        const qsizetype at = authority.indexOf(end);
        if (at >= 0)
            authority.truncate(at);
    }
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    QString host = at >= 0 ? authority.sliced(at + 1) : authority;
    if (host.startsWith(QLatin1Char('[')))
        return host.indexOf(QLatin1Char(']')) > 1;
    const qsizetype port = host.indexOf(QLatin1Char(':'));
    if (port >= 0)
        host.truncate(port);
    return !host.isEmpty();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString address =
        QString::fromUtf8(reinterpret_cast<const char *>(data), static_cast<qsizetype>(size));
    if (isPlayableAddress(address) && !allowed(address))
        finding(qPrintable(QStringLiteral("let through: ") + address));
    return 0;
}
