#include "PlayerMemory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <algorithm>
#include <cmath>

namespace {

// Far more than MaxTitles entries take: anything bigger is not ours.
constexpr qint64 MaxFileSize = 1 << 20;

auto byKey(const QByteArray &key)
{
    return [&key](const auto &title) { return title.key == key; };
}

// Creates the directory and any missing above it as the user's alone (0700), as the
// XDG base directory rules ask of directories a program has to make.
bool makePrivateDirectory(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    if (info.exists() || info.isRoot() || !makePrivateDirectory(info.absolutePath()))
        return false;
    return QDir().mkdir(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

} // namespace

PlayerMemory::PlayerMemory(const QString &path) : m_path(path.isEmpty() ? defaultPath() : path)
{
    read();
}

QString PlayerMemory::defaultPath()
{
    // The base directory rules say a relative XDG_STATE_HOME is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return base + QStringLiteral("/vormila/state.json");
}

QByteArray PlayerMemory::keyOf(const QByteArray &title)
{
    if (title.isEmpty())
        return {};
    return QCryptographicHash::hash(title, QCryptographicHash::Sha256).toHex();
}

void PlayerMemory::read()
{
    // Only a regular file: a named pipe put there would block the read for good.
    const QFileInfo info(m_path);
    if (!info.isFile() || info.size() > MaxFileSize)
        return;
    QFile file(m_path);
    if (file.open(QIODevice::ReadOnly))
        load(file.read(MaxFileSize));
}

void PlayerMemory::load(const QByteArray &json)
{
    m_titles.clear();
    m_volume = PlayerLimits::DefaultVolume;
    m_muted = false;
    m_dirty = false;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return;
    const QJsonObject state = document.object();

    const int volume = state.value(QLatin1String("volume")).toInt(-1);
    if (volume >= 0 && volume <= 100)
        m_volume = volume;
    m_muted = state.value(QLatin1String("muted")).toBool(false);
    for (const QJsonValue &value : state.value(QLatin1String("titles")).toArray()) {
        const QJsonObject entry = value.toObject();
        const QByteArray key = entry.value(QLatin1String("key")).toString().toLatin1();
        const double seconds = entry.value(QLatin1String("position")).toDouble(-1);
        if (key.size() != 64 || !std::isfinite(seconds) || seconds <= 0 ||
            std::any_of(m_titles.cbegin(), m_titles.cend(), byKey(key)))
            continue;
        m_titles.push_back({key, seconds});
        if (static_cast<int>(m_titles.size()) == MaxTitles)
            break;
    }
}

double PlayerMemory::position(const QByteArray &key) const
{
    const auto found = std::find_if(m_titles.cbegin(), m_titles.cend(), byKey(key));
    return found == m_titles.cend() ? 0 : found->seconds;
}

void PlayerMemory::setPosition(const QByteArray &key, double seconds)
{
    if (key.isEmpty() || !std::isfinite(seconds) || seconds <= 0)
        return;
    const auto found = std::find_if(m_titles.begin(), m_titles.end(), byKey(key));
    const bool unchanged =
        found == m_titles.begin() && found != m_titles.end() && found->seconds == seconds;
    m_dirty = m_dirty || !unchanged;
    if (found != m_titles.end())
        m_titles.erase(found);
    m_titles.insert(m_titles.begin(), {key, seconds});
    if (static_cast<int>(m_titles.size()) > MaxTitles)
        m_titles.resize(MaxTitles);
}

void PlayerMemory::forget(const QByteArray &key)
{
    const auto found = std::find_if(m_titles.begin(), m_titles.end(), byKey(key));
    if (found == m_titles.end())
        return;
    m_titles.erase(found);
    m_dirty = true;
}

void PlayerMemory::setVolume(int volume)
{
    volume = std::clamp(volume, 0, 100);
    m_dirty = m_dirty || volume != m_volume;
    m_volume = volume;
}

void PlayerMemory::setMuted(bool muted)
{
    m_dirty = m_dirty || muted != m_muted;
    m_muted = muted;
}

QByteArray PlayerMemory::takeForSaving()
{
    QJsonArray titles;
    for (const Title &title : m_titles)
        titles.append(QJsonObject{{QLatin1String("key"), QString::fromLatin1(title.key)},
                                  {QLatin1String("position"), title.seconds}});
    const QJsonObject state{{QLatin1String("volume"), m_volume},
                            {QLatin1String("muted"), m_muted},
                            {QLatin1String("titles"), titles}};
    m_dirty = false;
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

bool PlayerMemory::writeFile(const QString &path, const QByteArray &bytes)
{
    if (!makePrivateDirectory(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    // The temporary file is made private before anything is written to it; it takes
    // the place of the old file, whatever that allowed, only once it is complete.
    if (!file.open(QIODevice::WriteOnly) ||
        !file.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
        return false;
    file.write(bytes);
    return file.commit();
}
