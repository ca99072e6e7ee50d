#include "AddressGate.h"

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
    if (address.startsWith(QLatin1Char('/')))
        return true;
    static const QStringList schemes = {
        QStringLiteral("http"),  QStringLiteral("https"), QStringLiteral("rtsp"),
        QStringLiteral("rtsps"), QStringLiteral("rtmp"),  QStringLiteral("rtmps"),
        QStringLiteral("mms"),   QStringLiteral("mmsh"),  QStringLiteral("mmst"),
        QStringLiteral("file"),
    };
    const QUrl url(address);
    return url.isValid() && schemes.contains(url.scheme().toLower()) &&
           (url.scheme().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0 ||
            !url.host().isEmpty());
}
