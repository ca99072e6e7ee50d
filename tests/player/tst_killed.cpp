// The player killed (SIGKILL) at random moments while it writes its memory in a burst,
// a title's position and the volume changing as fast as it can write them: after each
// kill the state file parses, whole, and holds one of the states written, never a mix
// and never nothing. VORMILA_KILL_ROUNDS sets how many kills (default 40), for a long run.

#include "PlayerMemory.h"
#include "ResumeKeeper.h"

#include <QCoreApplication>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cstdio>

namespace {

int stateIn(const QByteArray &bytes);

// In the child: writes and writes until it is killed. Each state written is one of a
// series, which each child takes up where the file has it: in state n the volume is
// n % 101 and title n % 7 got to 60 + n seconds.
int burst(const QString &path)
{
    // Closed before the first write: on Windows a file open for reading cannot be
    // replaced.
    const int from = [&path] {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? stateIn(file.readAll()) + 1 : 0;
    }();
    ResumeKeeper keeper(path);
    std::puts("writing");
    std::fflush(stdout);
    for (int n = from;; ++n) {
        keeper.open(QByteArrayLiteral("title ") + QByteArray::number(n % 7));
        keeper.loaded();
        keeper.setLength(1e7);
        keeper.reached(60 + n);
        keeper.keep();
        keeper.setVolume(n % 101);
        keeper.save();
        QCoreApplication::processEvents();
    }
}

// The state file as one state of the series: its number, or -1 when it is not one.
int stateIn(const QByteArray &bytes)
{
    const QJsonDocument document = QJsonDocument::fromJson(bytes);
    if (!document.isObject())
        return -1;
    const QJsonObject state = document.object();
    const int volume = state.value(QLatin1String("volume")).toInt(-1);
    int latest = -1; // the furthest any title got: the state's number
    for (const QJsonValue &title : state.value(QLatin1String("titles")).toArray())
        latest = std::max(latest, title.toObject().value(QLatin1String("position")).toInt() - 60);
    // The volume is set after the position: a state holds the volume of its own number,
    // or of the one before it when written between the two.
    if (latest < 0 || (volume != latest % 101 && volume != (latest + 100) % 101))
        return -1;
    return latest;
}

} // namespace

class KilledTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void killedWhileWriting();
};

void KilledTest::killedWhileWriting()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("vormila/state.json"));
    const int rounds = qEnvironmentVariableIsSet("VORMILA_KILL_ROUNDS")
                           ? qEnvironmentVariableIntValue("VORMILA_KILL_ROUNDS")
                           : 40;
    int last = -1;
    int written = 0; // kills after which the file held a state newer than before
    for (int round = 0; round < rounds; ++round) {
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VORMILA_BURST_STATE"), path);
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {});
        QVERIFY(child.waitForReadyRead(10000));
        // Somewhere in the first 300 ms of writing: the first write, or many after it.
        QTest::qWait(static_cast<int>(QRandomGenerator::global()->bounded(300)));
        child.kill(); // SIGKILL
        QVERIFY(child.waitForFinished(10000));
        QFile file(path);
        if (!file.exists() && last < 0)
            continue; // killed before its first write
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const int state = stateIn(bytes);
        QVERIFY2(state >= 0, bytes.left(300).constData());
        // A state of this child's, or the last one's.
        QVERIFY(state >= last);
        written += state != last;
        last = state;
    }
    QVERIFY2(written > rounds / 4, qPrintable(QString::number(written)));
}

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    if (qEnvironmentVariableIsSet("VORMILA_BURST_STATE"))
        return burst(qEnvironmentVariable("VORMILA_BURST_STATE"));
    KilledTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "tst_killed.moc"
