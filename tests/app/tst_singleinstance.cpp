// One player at a time: a later start hands the running one its request, with the
// activation token its launcher gave it (Wayland's XDG_ACTIVATION_TOKEN) when that is
// one; anything else on the socket is refused. The real protocol over a real socket.

#include "SingleInstance.h"

#include <QLocalSocket>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <atomic>
#include <optional>
#include <thread>

Q_DECLARE_METATYPE(std::optional<QByteArray>)
Q_DECLARE_METATYPE(std::optional<QString>)

namespace {

// Runs `work` on a thread of its own while this one goes on answering (the running
// player answers from its event loop); false if it did not end within 20 s.
bool whileAnswering(const std::function<void()> &work)
{
    std::atomic<bool> done = false;
    std::thread worker([&] {
        work();
        done = true;
    });
    const bool ended = QTest::qWaitFor([&] { return done.load(); }, 20000);
    worker.join();
    return ended;
}

// A running player, listening in a directory of its own, and what later starts asked of it.
struct RunningPlayer
{
    QTemporaryDir dir;
    InstanceChannel channel{dir.filePath(QStringLiteral("player")),
                            dir.filePath(QStringLiteral("player.lock"))};
    SingleInstance instance{channel};
    QSignalSpy asked{&instance, &SingleInstance::activationRequested};

    bool listening()
    {
        return dir.isValid() && instance.start(false) == SingleInstance::Start::Run;
    }
};

} // namespace

class SingleInstanceTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void handsOverTheToken_data();
    void handsOverTheToken();
    void answersRequests_data();
    void answersRequests();
};

void SingleInstanceTest::handsOverTheToken_data()
{
    QTest::addColumn<std::optional<QByteArray>>("given"); // the later start's token
    QTest::addColumn<QString>("handed");                  // what the running one gets

    // Windows hands the right to the foreground over instead: no token ever goes.
#ifdef Q_OS_WIN
    const auto token = [](const QString &) { return QString(); };
#else
    const auto token = [](const QString &given) { return given; };
#endif
    QTest::newRow("none") << std::optional<QByteArray>() << QString();
    QTest::newRow("empty") << std::optional<QByteArray>(QByteArray()) << QString();
    QTest::newRow("a token") << std::optional<QByteArray>("4f1c-ab_9.Z:x/y=")
                             << token(QStringLiteral("4f1c-ab_9.Z:x/y="));
    QTest::newRow("the longest") << std::optional<QByteArray>(QByteArray(255, 't'))
                                 << token(QString(255, QLatin1Char('t')));
    // Not a token: dropped, and the window is raised all the same.
    QTest::newRow("too long") << std::optional<QByteArray>(QByteArray(256, 't')) << QString();
    QTest::newRow("a space") << std::optional<QByteArray>("ab cd") << QString();
    QTest::newRow("a line break") << std::optional<QByteArray>("ab\nactivate") << QString();
    QTest::newRow("not ASCII") << std::optional<QByteArray>("t\xc3\xb6k") << QString();
}

void SingleInstanceTest::handsOverTheToken()
{
    QFETCH(std::optional<QByteArray>, given);
    QFETCH(QString, handed);

    RunningPlayer running;
    QVERIFY(running.listening());

    if (given)
        qputenv("XDG_ACTIVATION_TOKEN", *given);
    else
        qunsetenv("XDG_ACTIVATION_TOKEN");
    std::optional<SingleInstance::Start> later;
    QVERIFY(whileAnswering([&] { later = SingleInstance(running.channel).start(false); }));
    qunsetenv("XDG_ACTIVATION_TOKEN");
    QCOMPARE(later, SingleInstance::Start::HandedOver);
    QCOMPARE(running.asked.size(), 1);
    QCOMPARE(running.asked.first().first().toString(), handed);
}

void SingleInstanceTest::answersRequests_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<std::optional<QString>>("handed"); // none: refused, no answer

    QTest::newRow("activate") << QByteArray("activate\n") << std::optional<QString>(QString());
    QTest::newRow("activate with a token")
        << QByteArray("activate abc\n") << std::optional<QString>(QStringLiteral("abc"));
    QTest::newRow("a second word") << QByteArray("activate abc def\n") << std::optional<QString>();
    QTest::newRow("two spaces") << QByteArray("activate  abc\n") << std::optional<QString>();
    QTest::newRow("no token after the space")
        << QByteArray("activate \n") << std::optional<QString>();
    QTest::newRow("a token too long") << "activate " + QByteArray(256, 't') + '\n'
                                      << std::optional<QString>();
    QTest::newRow("a control character")
        << QByteArray("activate a\tb\n") << std::optional<QString>();
    QTest::newRow("another word") << QByteArray("activated\n") << std::optional<QString>();
    QTest::newRow("no line end") << QByteArray("activate") << std::optional<QString>();
}

// The two requests there are raise the window, and are answered; anything else on the
// socket is not.
void SingleInstanceTest::answersRequests()
{
    QFETCH(QByteArray, request);
    QFETCH(std::optional<QString>, handed);

    RunningPlayer running;
    QVERIFY(running.listening());

    QByteArray answer;
    QVERIFY(whileAnswering([&] {
        QLocalSocket socket;
        socket.connectToServer(running.channel.serverName);
        if (!socket.waitForConnected(5000))
            return;
        socket.write(request);
        socket.waitForBytesWritten(5000);
        // The running player hangs up once it has read a whole line; without one,
        // nothing comes.
        while (socket.state() == QLocalSocket::ConnectedState && socket.waitForReadyRead(1000))
            answer += socket.readAll();
        answer += socket.readAll();
    }));
    QCOMPARE(answer, handed ? QByteArray("ok\n") : QByteArray());
    QCOMPARE(running.asked.size(), handed ? 1 : 0);
    if (handed)
        QCOMPARE(running.asked.first().first().toString(), *handed);
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_singleinstance.moc"
