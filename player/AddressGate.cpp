#include "AddressGate.h"

#include "Places.h"

#include <QStringList>
#include <QUrl>
#include <algorithm>

bool isPlayableAddress(const QString &address)
{
    // The engine is handed a C string: a NUL would end it before what was checked here
    // ends, and no other control character belongs in an address either.
    if (std::any_of(address.cbegin(), address.cend(),
                    [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
        return false;
    if (Places::isLocalFilePath(address))
        return true;
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
        QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("mms"),   QStringLiteral("mmsh"),  QStringLiteral("mmst"),
        QStringLiteral("file"),
    };
    const QUrl url(address);
    if (!url.isValid() || !schemes.contains(url.scheme().toLower()))
        return false;
    // A file URL's host is another machine's share on Windows, which the engine would
    // reach with the user's credentials; elsewhere it is read as part of the path.
    if (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0)
        return url.host().isEmpty() || url.host() == QLatin1String("localhost");
    // Parsers disagree on which @ of "user@x@host" ends the user's part (Qt's the first,
    // FFmpeg's the last), and so on the host: an authority with more than one is refused.
    QStringView authority = QStringView(address).sliced(url.scheme().size() + 1);
    if (authority.startsWith(u"//"))
        authority = authority.sliced(2);
    for (const QChar end : {u'/', u'?', u'#'})
        if (const qsizetype at = authority.indexOf(end); at >= 0)
            authority.truncate(at);
    return authority.count(u'@') <= 1 && !url.host().isEmpty();
}
