#include "Screenshots.h"

#include "Places.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QImageWriter>
#include <QPointer>
#include <QSaveFile>
#include <QThreadPool>

namespace {

// On a pool thread: the picture as a PNG file; its path, or why not.
std::pair<QString, WriteProblem> write(const QImage &picture, const QString &folder,
                                       const QString &name)
{
    if (!QDir().mkpath(folder))
        return {{},
                whyNotWritten(folder, QFileDevice::OpenError,
                              {WriteProblem::Cause::CannotCreateFolder})};
    // Never over an earlier screenshot: a second one of the same second gets a number.
    QString path = folder + u'/' + name + QStringLiteral(".png");
    for (int i = 2; QFileInfo::exists(path); ++i)
        path = folder + u'/' + name + QStringLiteral("-%1.png").arg(i);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return {
            {},
            whyNotWritten(folder, file.error(), {WriteProblem::Cause::Other, file.errorString()})};
    QImageWriter writer(&file, "png");
    // flush() first: what sits in the file's buffer reaches the disk there, and a full
    // disk says so. commit() would close the file without looking, and put a cut
    // picture in place of none.
    if (!writer.write(picture) || !file.flush() || !file.commit())
        return {
            {},
            whyNotWritten(folder, file.error(), {WriteProblem::Cause::Other, file.errorString()})};
    return {path, {}};
}

} // namespace

QString ScreenshotWriter::folder()
{
    return Places::picturesFolder() + QStringLiteral("/Vormila");
}

QString ScreenshotWriter::fileName(const QString &title, double seconds)
{
    QString name = title.trimmed().isEmpty() ? QStringLiteral("Vormila") : title.trimmed();
    for (QChar &c : name)
        if (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c))
            c = u'_';
    // A name no longer than file systems take, in bytes, with the time after it.
    while (name.toUtf8().size() > 200)
        name.chop(1);
    const int total = seconds > 0 ? static_cast<int>(seconds) : 0;
    return QStringLiteral("%1 %2-%3-%4")
        .arg(name)
        .arg(total / 3600, 2, 10, QLatin1Char('0'))
        .arg(total / 60 % 60, 2, 10, QLatin1Char('0'))
        .arg(total % 60, 2, 10, QLatin1Char('0'));
}

void ScreenshotWriter::save(const QImage &picture, const QString &title, double seconds)
{
    const QString where = folder(), name = fileName(title, seconds);
    const QPointer<ScreenshotWriter> self(this);
    QThreadPool::globalInstance()->start([picture, where, name, self] {
        const auto [path, reason] = write(picture, where, name);
        // Back on the window's thread, where the writer may have gone meanwhile.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [self, path = path, reason = reason] {
                if (!self)
                    return;
                if (path.isEmpty())
                    Q_EMIT self->failed(reason);
                else
                    Q_EMIT self->saved(path);
            },
            Qt::QueuedConnection);
    });
}
