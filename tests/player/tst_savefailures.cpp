// What the player remembers, on a disk that will not take it (the runner's full and
// read-only file systems) and then does again: nothing is lost, the file on disk stays
// whole, and the status line says why once, for as long as it lasts.

#include "PlayerMemory.h"
#include "PlayerTesting.h"
#include "ResumeKeeper.h"
#include "VideoPlayer.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

Q_DECLARE_METATYPE(WriteProblem::Cause)

class SaveFailuresTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { PlayerEngine::prepareProcess(); }
    void failsThenWrites_data();
    void failsThenWrites();
};

namespace {

// The volume the state file holds; -1 when it does not parse whole.
int volumeIn(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QJsonDocument state = QJsonDocument::fromJson(file.readAll());
    return state.isObject() ? state.object().value(QLatin1String("volume")).toInt(-1) : -1;
}

bool run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Fills the file system of `dir` to its last byte.
void fill(const QString &dir)
{
    QFile filler(dir + QStringLiteral("/filler"));
    if (!filler.open(QIODevice::Append))
        return;
    const QByteArray block(4096, '\0');
    while (filler.write(block) == block.size() && filler.flush()) {
    }
}

} // namespace

void SaveFailuresTest::failsThenWrites_data()
{
    QTest::addColumn<QString>("disk"); // full or read-only
    QTest::addColumn<WriteProblem::Cause>("cause");
    QTest::addColumn<QString>("why"); // as the status line says it
    QTest::newRow("a full disk, then room again")
        << "full" << WriteProblem::Cause::DiskFull << QStringLiteral("磁盘已满");
    QTest::newRow("a read-only file system, then writable again")
        << "read-only" << WriteProblem::Cause::ReadOnlyFolder << QStringLiteral("文件夹是只读的");
}

void SaveFailuresTest::failsThenWrites()
{
    QFETCH(QString, disk);
    QFETCH(WriteProblem::Cause, cause);
    QFETCH(QString, why);
    const bool full = disk == QLatin1String("full");
    const QString dir =
        qEnvironmentVariable(full ? "VORMILA_TEST_FULL_DIR" : "VORMILA_TEST_READONLY_DIR");
    if (dir.isEmpty())
        QSKIP("run by tests/player/run-small-disks");
    // The state as it was before the disk filled up, or went read-only.
    QVERIFY(QFile::remove(dir + QStringLiteral("/filler")) || !full);
    if (!full)
        QVERIFY(run(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("remount,rw"), dir}));
    qputenv("XDG_STATE_HOME", dir.toUtf8());
    const QString path = PlayerMemory::defaultPath();
    {
        ResumeKeeper before;
        before.setVolume(40);
    }
    QCOMPARE(volumeIn(path), 40);
    if (full)
        fill(dir);
    else
        QVERIFY(run(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("remount,ro"), dir}));

    const auto player = shownPlayer();
    QVERIFY(player);
    Playback *playback = player->playback();
    ResumeKeeper *keeper = playback->keeper();
    keeper->setRetryMs(300);
    QSignalSpy problems(keeper, &ResumeKeeper::writeProblemChanged);
    playback->setVolume(35);
    QTRY_COMPARE_WITH_TIMEOUT(keeper->writeProblem().cause, cause, 10000);
    QVERIFY2(player->statusText().contains(QStringLiteral("无法保存播放位置：") + why),
             qPrintable(player->statusText()));
    // The file is whole, as before; a later change fails too, and is not said again.
    QCOMPARE(volumeIn(path), 40);
    playback->setVolume(36);
    QTest::qWait(2000);
    QCOMPARE(volumeIn(path), 40);
    QCOMPARE(problems.size(), 1);

    // Room again: the retry writes what is pending, and the notice goes.
    if (full)
        QVERIFY(QFile::remove(dir + QStringLiteral("/filler")));
    else
        QVERIFY(run(QStringLiteral("mount"),
                    {QStringLiteral("-o"), QStringLiteral("remount,rw"), dir}));
    QTRY_COMPARE_WITH_TIMEOUT(keeper->writeProblem().cause, WriteProblem::Cause::None, 10000);
    QCOMPARE(volumeIn(path), 36);
    QVERIFY2(!player->statusText().contains(QStringLiteral("无法保存")),
             qPrintable(player->statusText()));
}

QTEST_MAIN(SaveFailuresTest)
#include "tst_savefailures.moc"
