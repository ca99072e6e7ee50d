#include "WindowMemory.h"

#include "PlayerMemory.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Far more than the file ever holds: anything bigger is not ours.
constexpr qint64 MaxFileSize = 64 * 1024;

} // namespace

WindowMemory::WindowMemory(const QString &path) : m_path(path), m_writer(PlayerMemory::writeFile) {}

QString WindowMemory::defaultPath()
{
    return QFileInfo(PlayerMemory::defaultPath()).absolutePath() + QStringLiteral("/window.json");
}

WindowMemory::Placement WindowMemory::read() const
{
    // Only a regular file: a named pipe put there would block the read for good.
    const QFileInfo info(m_path);
    QFile file(m_path);
    if (!info.isFile() || info.size() > MaxFileSize || !file.open(QIODevice::ReadOnly))
        return {};
    const QJsonObject saved = QJsonDocument::fromJson(file.read(MaxFileSize)).object();
    // Qt checks what it restores, and ignores what is not one of its own.
    return {QByteArray::fromBase64(saved.value(QLatin1String("geometry")).toString().toLatin1()),
            QByteArray::fromBase64(saved.value(QLatin1String("divider")).toString().toLatin1())};
}

void WindowMemory::write(const Placement &placement)
{
    const QJsonObject saved{
        {QLatin1String("geometry"), QString::fromLatin1(placement.geometry.toBase64())},
        {QLatin1String("divider"), QString::fromLatin1(placement.divider.toBase64())},
    };
    m_writer.write(m_path, QJsonDocument(saved).toJson(QJsonDocument::Compact));
}
