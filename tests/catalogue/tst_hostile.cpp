// The catalogue routines against a server in a hostile hand: a real exchange with the
// test server, recorded once, then replayed with a fault in each connection (cut short,
// lengths and counts that lie, sequence numbers out of order, an error among the rows,
// a packet dropped or garbled). Each exchange ends in a listing, a lookup's answer, or
// the error boxes, within the timeouts; nothing is played that the server did not send;
// no page opens after a broken listing. The sanitizer build runs it too.
//
// VORMILA_HOSTILE_SEED and VORMILA_HOSTILE_COUNT set the faults' seed and how many
// pairs of exchanges are faulted after the sweep of the first 2 KB (every
// VORMILA_HOSTILE_STEP-th byte offset, 32 unless set); CI runs the defaults, longer
// runs are by hand (VORMILA_HOSTILE_STEP=1 VORMILA_HOSTILE_COUNT=2000, say, with
// QTEST_FUNCTION_TIMEOUT raised from its 5 minutes).

#include "Catalogue.h"
#include "RecordingView.h"
#include "ServerScript.h"
#include "TestDatabase.h"
#include "TestMetaTypes.h"
#include "Text.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QtTest>

namespace {

using E = CatalogueError;
const QString Home = QStringLiteral("http://127.0.0.1:9/home");

int fromEnvironment(const char *name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok ? value : fallback;
}

// The boxes a routine may show, in the order it may show them. (Compared one by one:
// Qt 6.4 compares two empty lists with memcmp on null pointers, which UBSan reports.)
bool isAllowed(const QList<E> &errors)
{
    static const QList<QList<E>> allowed = {{},
                                            {E::QueryFailed},
                                            {E::ConnectFailed, E::QueryFailed},
                                            {E::CharsetFailed, E::QueryFailed}};
    return std::any_of(allowed.cbegin(), allowed.cend(), [&](const QList<E> &boxes) {
        return std::equal(boxes.cbegin(), boxes.cend(), errors.cbegin(), errors.cend());
    });
}

// Whether the server sent `title` whole, as one field.
bool wasSent(const QByteArray &sent, const QByteArray &title)
{
    return sent.contains(title);
}

// Whether `text` is what some run of what the server sent decodes to (GBK).
bool wasSent(const QByteArray &sent, const QString &text)
{
    const qsizetype longest = text.size() * 2 + 8;
    for (qsizetype at = 0; at < sent.size(); ++at)
        for (qsizetype length = 0; length <= longest && at + length <= sent.size(); ++length)
            if (decodeText(QByteArrayView(sent).sliced(at, length)) == text)
                return true;
    return false;
}

} // namespace

class HostileTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanup() { QVERIFY(Catalogue::waitForWorkers(30000)); }
    void exchanges_data();
    void exchanges();

private:
    CatalogueSettings through(quint16 port) const;
    QTemporaryDir m_dir;
    QString m_recording;
    QByteArray m_looked; // the title looked up in the recording
};

CatalogueSettings HostileTest::through(quint16 port) const
{
    CatalogueSettings s = TestDatabase::settings(QStringLiteral("h_hostile"), Home);
    s.port = port;
    // In plain text, as anyone on the path may read and write it.
    s.tls = CatalogueSettings::Tls::Off;
    s.connectTimeout = 1;
    s.readTimeout = 1;
    return s;
}

void HostileTest::initTestCase()
{
    QString why;
    if (!TestDatabase::available(&why))
        QFAIL(qPrintable(why));
    QVERIFY(m_dir.isValid());
    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("h_hostile"),
        {{QStringLiteral("'星际穿越'"), QStringLiteral("'http://127.0.0.1:9/interstellar.mp4'")},
         {QStringLiteral("'Alien'"), QStringLiteral("'http://127.0.0.1:9/alien.mp4'")},
         {QStringLiteral("NULL"), QStringLiteral("NULL")},
         {QStringLiteral("'千与千寻'"), QStringLiteral("'/srv/电影/千与千寻.mp4'")}}));

    // One listing and one lookup, recorded.
    m_recording = m_dir.filePath(QStringLiteral("exchange.json"));
    ServerScript recorder;
    QVERIFY(recorder.start(QStringLiteral("hostileserver.py"),
                           {QStringLiteral("record"),
                            QStringLiteral("127.0.0.1:") + qEnvironmentVariable("VORMILA_DB_PORT"),
                            m_recording}));
    RecordingView view;
    {
        Catalogue catalogue(through(recorder.port()), view);
        QSignalSpy listed(&catalogue, &Catalogue::listingFinished);
        catalogue.loadCatalogue();
        QVERIFY(listed.wait(30000));
        QCOMPARE(view.titles.size(), 4);
    }
    // One conversation after the other: the listing's ends before the lookup's begins.
    // The lookup is another catalogue's, which has no listing's connection to take over.
    QVERIFY(Catalogue::waitForWorkers(30000));
    m_looked = view.titles.last();
    view.selected = m_looked;
    Catalogue catalogue(through(recorder.port()), view);
    QSignalSpy looked(&catalogue, &Catalogue::lookupFinished);
    catalogue.playSelectedMovie(view.selected);
    QVERIFY(looked.wait(30000));
    QCOMPARE(view.played, QStringList{QStringLiteral("/srv/电影/千与千寻.mp4")});
    QVERIFY(view.errors.isEmpty());
    QVERIFY(Catalogue::waitForWorkers(30000));
    const auto recorded = [&] {
        QFile file(m_recording);
        return file.open(QIODevice::ReadOnly) &&
               QJsonDocument::fromJson(file.readAll()).array().size() == 2;
    };
    QTRY_VERIFY_WITH_TIMEOUT(recorded(), 10000);
}

void HostileTest::exchanges_data()
{
    QTest::addColumn<int>("seed");
    QTest::addColumn<int>("step");  // of the sweep of the first 2 KB
    QTest::addColumn<int>("first"); // the first pair of exchanges
    QTest::addColumn<int>("pairs");
    const int step = std::max(1, fromEnvironment("VORMILA_HOSTILE_STEP", 32));
    QTest::newRow("the sweep, then faults")
        << fromEnvironment("VORMILA_HOSTILE_SEED", 1) << step << 0
        << (2048 + step - 1) / step + fromEnvironment("VORMILA_HOSTILE_COUNT", 48);
    // Each pair that ever found a fault, replayed.
    QTest::newRow("a prepared statement of more parameters than it has") << 7 << 8 << 337 << 1;
    // A result of billions of columns: the client library asks for memory it cannot
    // have, and says so (under ASan, with allocator_may_return_null, as malloc would).
    QTest::newRow("a result of more columns than memory holds") << 1000 << 2048 << 719 << 1;
    // A column count of millions: the library asks for gigabytes, has them, and does
    // not touch them (ASan answers such a request as a failed malloc: tests/CMakeLists.txt).
    QTest::newRow("a result of millions of columns") << 2001 << 2048 << 5855 << 1;
    // The same in a lookup's result: the library asks for gigabytes, is refused (under
    // ASan), and loses a block it had taken (hostile-lsan.supp).
    QTest::newRow("a statement's result of millions of columns") << 3001 << 2048 << 39 << 1;
    // The lookup's URL column said to be a YEAR some 2.7 GB wide: the library, converting
    // by that, overflowed its stack; the lookup now refuses columns that are not text.
    QTest::newRow("a text column said to be a year of gigabytes") << 8004000 << 2048 << 910 << 1;
}

void HostileTest::exchanges()
{
    QFETCH(int, seed);
    QFETCH(int, step);
    QFETCH(int, first);
    QFETCH(int, pairs);
    const QString sentDir = m_dir.filePath(QStringLiteral("sent-%1-%2").arg(seed).arg(first));
    QVERIFY(QDir().mkpath(sentDir));
    ServerScript server;
    QVERIFY(server.start(QStringLiteral("hostileserver.py"),
                         {QStringLiteral("replay"), m_recording, QString::number(seed), sentDir,
                          QString::number(step), QString::number(first)}));
    // What the server sent on a connection, once it has let go of it.
    const auto sent = [&](int connection) {
        QFile file(QStringLiteral("%1/%2.bin").arg(sentDir).arg(connection));
        const bool written = QTest::qWaitFor([&] { return file.exists(); }, 10000);
        return written && file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    QElapsedTimer clock;
    clock.start();
    for (int pair = first; pair < first + pairs; ++pair) {
        const QString which = QStringLiteral("connections %1 and %2 (seed %3, step %4)")
                                  .arg(2 * pair)
                                  .arg(2 * pair + 1)
                                  .arg(seed)
                                  .arg(step);
        RecordingView view;
        {
            Catalogue catalogue(through(server.port()), view);
            QSignalSpy listed(&catalogue, &Catalogue::listingFinished);
            catalogue.loadCatalogue();
            QVERIFY2(listed.wait(20000),
                     qPrintable(which + QStringLiteral(": the listing never ended")));
        }
        QVERIFY2(isAllowed(view.errors), qPrintable(which));
        // A broken listing opens no page; a complete one opens it once.
        QCOMPARE(view.pages.size(), view.errors.isEmpty() ? 1 : 0);
        // Sent once the catalogue let go of the connection, which a complete listing
        // keeps for a lookup.
        const QByteArray listing = sent(2 * pair);
        for (const QByteArray &title : view.titles)
            QVERIFY2(wasSent(listing, title), qPrintable(which));

        // On a connection of its own, the recorded lookup's.
        view.errors.clear();
        view.selected = m_looked;
        Catalogue catalogue(through(server.port()), view);
        QSignalSpy looked(&catalogue, &Catalogue::lookupFinished);
        catalogue.playSelectedMovie(view.selected);
        QVERIFY2(looked.wait(20000),
                 qPrintable(which + QStringLiteral(": the lookup never ended")));
        QVERIFY2(isAllowed(view.errors), qPrintable(which));
        QVERIFY(view.played.size() <= 1);
        if (!view.played.isEmpty()) {
            QVERIFY2(view.errors.isEmpty(), qPrintable(which));
            QVERIFY2(wasSent(sent(2 * pair + 1), view.played.first()), qPrintable(which));
        }
    }
    qInfo("%d pairs of exchanges in %lld ms", pairs, clock.elapsed());
}

QTEST_GUILESS_MAIN(HostileTest)
#include "tst_hostile.moc"
