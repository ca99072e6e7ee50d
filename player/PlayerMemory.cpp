#include "PlayerMemory.h"

#include "FilePrivacy.h"
#include "Places.h"

#include <QCryptographicHash>
#include <QDateTime>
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

} // namespace

PlayerMemory::PlayerMemory(const QString &path) : m_path(path.isEmpty() ? defaultPath() : path)
{
    read();
}

QString PlayerMemory::defaultPath()
{
    return Places::stateFolder() + QStringLiteral("/state.json");
}

QByteArray PlayerMemory::keyOf(QByteArrayView title)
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
    m_playMode.clear();
    m_quality = 0;
    m_dirty = false;
    ++m_revision;
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return;
    const QJsonObject state = document.object();

    const int volume = state.value(QLatin1String("volume")).toInt(-1);
    if (volume >= 0 && volume <= 100)
        m_volume = volume;
    m_muted = state.value(QLatin1String("muted")).toBool(false);
    setPlayMode(state.value(QLatin1String("playMode")).toString());
    setQuality(state.value(QLatin1String("quality")).toInt(0));
    m_dirty = false;
    for (const QJsonValue &value : state.value(QLatin1String("titles")).toArray()) {
        const QJsonObject entry = value.toObject();
        Title title;
        title.key = entry.value(QLatin1String("key")).toString().toLatin1();
        title.position = entry.value(QLatin1String("position")).toDouble(-1);
        title.length = entry.value(QLatin1String("length")).toDouble(0);
        title.finished = entry.value(QLatin1String("finished")).toBool(false);
        title.played = entry.value(QLatin1String("played")).toInteger(0);
        const auto sane = [](double seconds) { return std::isfinite(seconds) && seconds >= 0; };
        if (title.key.size() != 64 || !sane(title.position) || !sane(title.length) ||
            title.played < 0 || (title.position == 0 && !title.finished) ||
            std::any_of(m_titles.cbegin(), m_titles.cend(), byKey(title.key)))
            continue;
        m_titles.push_back(std::move(title));
        if (static_cast<int>(m_titles.size()) == MaxTitles)
            break;
    }
    // The file keeps them the most recently played first; one put together by hand or
    // elsewhere may not.
    std::stable_sort(m_titles.begin(), m_titles.end(),
                     [](const Title &a, const Title &b) { return a.played > b.played; });
}

double PlayerMemory::position(const QByteArray &key) const
{
    const auto found = std::find_if(m_titles.cbegin(), m_titles.cend(), byKey(key));
    return found == m_titles.cend() ? 0 : found->position;
}

PlayerMemory::Title PlayerMemory::title(const QByteArray &key) const
{
    const auto found = std::find_if(m_titles.cbegin(), m_titles.cend(), byKey(key));
    return found == m_titles.cend() ? Title{} : *found;
}

void PlayerMemory::keepFirst(Title title)
{
    const auto found = std::find_if(m_titles.begin(), m_titles.end(), byKey(title.key));
    if (found != m_titles.end()) {
        // The same again, already first: nothing to write but when it was played.
        const bool unchanged = found == m_titles.begin() && found->position == title.position &&
                               found->length == title.length && found->finished == title.finished;
        if (unchanged)
            return;
        m_titles.erase(found);
    }
    m_dirty = true;
    ++m_revision;
    m_titles.insert(m_titles.begin(), std::move(title));
    if (static_cast<int>(m_titles.size()) > MaxTitles)
        m_titles.resize(MaxTitles);
}

void PlayerMemory::setPosition(const QByteArray &key, double seconds, double length)
{
    if (key.isEmpty() || !std::isfinite(seconds) || seconds <= 0)
        return;
    if (!std::isfinite(length) || length < 0)
        length = 0;
    keepFirst({key, seconds, length, false, QDateTime::currentSecsSinceEpoch()});
}

void PlayerMemory::setFinished(const QByteArray &key, double length)
{
    if (key.isEmpty() || !std::isfinite(length) || length <= 0)
        return;
    keepFirst({key, 0, length, true, QDateTime::currentSecsSinceEpoch()});
}

void PlayerMemory::clearPosition(const QByteArray &key)
{
    const auto found = std::find_if(m_titles.begin(), m_titles.end(), byKey(key));
    if (found == m_titles.end() || found->position == 0)
        return;
    if (!found->finished)
        return forget(key);
    found->position = 0;
    m_dirty = true;
    ++m_revision;
}

void PlayerMemory::forget(const QByteArray &key)
{
    const auto found = std::find_if(m_titles.begin(), m_titles.end(), byKey(key));
    if (found == m_titles.end())
        return;
    m_titles.erase(found);
    m_dirty = true;
    ++m_revision;
}

std::vector<QByteArray> PlayerMemory::inProgress() const
{
    std::vector<QByteArray> keys;
    for (const Title &title : m_titles)
        if (title.position > 0)
            keys.push_back(title.key);
    return keys;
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

void PlayerMemory::setPlayMode(const QString &mode)
{
    // A name that is not a mode's is not kept: the file is the user's to edit.
    const bool name =
        !mode.isEmpty() && mode.size() <= 32 &&
        std::all_of(mode.cbegin(), mode.cend(), [](QChar c) { return c.isLower() || c == u'-'; });
    const QString kept = name ? mode : QString();
    m_dirty = m_dirty || kept != m_playMode;
    m_playMode = kept;
}

void PlayerMemory::setQuality(int height)
{
    const int kept = height > 0 && height <= 16384 ? height : 0;
    m_dirty = m_dirty || kept != m_quality;
    m_quality = kept;
}

QByteArray PlayerMemory::takeForSaving()
{
    QJsonArray titles;
    for (const Title &title : m_titles) {
        QJsonObject entry{{QLatin1String("key"), QString::fromLatin1(title.key)},
                          {QLatin1String("position"), title.position}};
        if (title.length > 0)
            entry.insert(QLatin1String("length"), title.length);
        if (title.finished)
            entry.insert(QLatin1String("finished"), true);
        if (title.played > 0)
            entry.insert(QLatin1String("played"), title.played);
        titles.append(entry);
    }
    QJsonObject state{{QLatin1String("version"), Version},
                      {QLatin1String("volume"), m_volume},
                      {QLatin1String("muted"), m_muted},
                      {QLatin1String("titles"), titles}};
    if (!m_playMode.isEmpty())
        state.insert(QLatin1String("playMode"), m_playMode);
    if (m_quality > 0)
        state.insert(QLatin1String("quality"), m_quality);
    m_dirty = false;
    return QJsonDocument(state).toJson(QJsonDocument::Compact);
}

bool PlayerMemory::writeFile(const QString &path, const QByteArray &bytes)
{
    if (!Places::makePrivateFolder(QFileInfo(path).absolutePath()))
        return false;
    QSaveFile file(path);
    // The temporary file is made private before anything is written to it; it takes
    // the place of the old file, whatever that allowed, only once it is complete.
    if (!file.open(QIODevice::WriteOnly) || !FilePrivacy::makePrivate(file))
        return false;
    // Every byte written and flushed before the file takes the old one's place: commit()
    // alone would close the file without looking, and a full disk would leave a cut
    // memory where a whole one was.
    return file.write(bytes) == bytes.size() && file.flush() && file.commit();
}
