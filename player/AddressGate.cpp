#include "AddressGate.h"

#include <QStringList>
#include <QUrl>

bool isPlayableAddress(const QString &address)
{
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
