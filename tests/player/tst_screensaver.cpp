// The screen saver kept off while a video plays, through the desktop's
// org.freedesktop.ScreenSaver service: the test stands in for it on a private session
// bus (ctest runs it under dbus-run-session).

#include "PlayerTesting.h"
#include "VideoPlayer.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusContext>
#include <QtTest>
#include <memory>

// Stands in for the desktop's screen saver.
class FakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    QSet<uint> active;
    uint issued = 0;
public Q_SLOTS:
    uint Inhibit(const QString &, const QString &)
    {
        active.insert(++issued);
        return issued;
    }
    void UnInhibit(uint cookie) { active.remove(cookie); }
};

// A screen saver that answers Inhibit only when told to, as a busy desktop might.
class SlowScreenSaver : public QObject, protected QDBusContext
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")
public:
    // A connection of its own: QtDBus runs calls between objects of one connection
    // directly, without the bus, and a reply that waits would never come.
    QDBusConnection bus =
        QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("saver"));
    QList<QDBusMessage> waiting;
    QList<uint> released;
    void answer(uint cookie)
    {
        for (const QDBusMessage &call : std::exchange(waiting, {}))
            bus.send(call.createReply(cookie));
    }
public Q_SLOTS:
    uint Inhibit(const QString &, const QString &)
    {
        setDelayedReply(true);
        waiting.append(message());
        return 0;
    }
    void UnInhibit(uint cookie) { released.append(cookie); }
};

namespace {

const QString Service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString Path = QStringLiteral("/org/freedesktop/ScreenSaver");

// The screen saver on the bus for as long as the returned guard lives.
auto registered(QDBusConnection &bus, QObject *saver)
{
    const bool ok = bus.registerService(Service) &&
                    bus.registerObject(Path, saver, QDBusConnection::ExportAllSlots);
    return std::pair{ok, qScopeGuard([&bus] {
                         bus.unregisterObject(Path);
                         bus.unregisterService(Service);
                     })};
}

} // namespace

class ScreenSaverTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // Nothing a test made outlives it, whether it passed or not: no player, and no
    // screen saver left on the bus.
    void cleanup();
    void screenSaver();
    void noScreenSaver();
    void screenSaverAnswersLate();

private:
    QString clip(const QString &name) const { return m_media.filePath(name); }
    QDir m_media;
    QTemporaryDir m_state;
};

void ScreenSaverTest::initTestCase()
{
    QVERIFY2(QDBusConnection::sessionBus().isConnected(),
             "needs a session bus (ctest runs this under dbus-run-session)");
    QVERIFY2(preparePlayerTests(m_state, m_media, QStringLiteral("red.mp4")), NoTestMedia);
}

void ScreenSaverTest::cleanup()
{
    QVERIFY2(deleteLeftWindows() == 0, "a test left a window behind");
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
}

void ScreenSaverTest::screenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    FakeScreenSaver saver;
    const auto [ok, unregister] = registered(bus, &saver);
    QVERIFY(ok);

    auto player = shownPlayer();
    QVERIFY(player);
    QVERIFY(saver.active.isEmpty());

    player->setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(saver.active.size(), 1, 20000);
    QTest::keyClick(player.get(), Qt::Key_Space); // pause
    QTRY_VERIFY(saver.active.isEmpty());
    QTest::keyClick(player.get(), Qt::Key_Space); // resume
    QTRY_COMPARE(saver.active.size(), 1);
    // The clip ends by itself.
    QTRY_VERIFY_WITH_TIMEOUT(saver.active.isEmpty(), 20000);
    QCOMPARE(saver.issued, 2u);

    player->setUrl(clip(QStringLiteral("green.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(saver.active.size(), 1, 20000);
    player.reset(); // closing the program releases it too
    QTRY_VERIFY(saver.active.isEmpty());
}

// No screen saver on the bus: nothing to inhibit, nothing said, the clip plays.
void ScreenSaverTest::noScreenSaver()
{
    QVERIFY(!QDBusConnection::sessionBus().interface()->isServiceRegistered(Service));
    QTest::failOnWarning(QRegularExpression(QStringLiteral(".")));
    const auto player = shownPlayer();
    QVERIFY(player);
    player->setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_VERIFY_WITH_TIMEOUT(player->playback()->isMoving() && player->playback()->position() > 0.5,
                             20000);
    QTest::keyClick(player.get(), Qt::Key_Space);
    QTRY_VERIFY(!player->playback()->isMoving());
}

// The player goes while its Inhibit call is still unanswered: the cookie that
// arrives afterwards is handed back at once.
void ScreenSaverTest::screenSaverAnswersLate()
{
    SlowScreenSaver saver;
    const auto [ok, unregister] = registered(saver.bus, &saver);
    QVERIFY(ok);

    auto player = shownPlayer();
    QVERIFY(player);
    player->setUrl(clip(QStringLiteral("red.mp4")));
    QTRY_COMPARE_WITH_TIMEOUT(saver.waiting.size(), 1, 20000);
    player.reset();
    saver.answer(42);
    QTRY_COMPARE(saver.released, QList<uint>{42});
}

QTEST_MAIN(ScreenSaverTest)
#include "tst_screensaver.moc"
