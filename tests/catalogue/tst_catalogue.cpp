// The catalogue routines against a real MariaDB server, seen through a recording
// window.

#include "Catalogue.h"
#include "RecordingView.h"
#include "ServerScript.h"
#include "TestDatabase.h"
#include "TestMetaTypes.h"

#include <QEventLoop>
#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <optional>

Q_DECLARE_METATYPE(CatalogueSettings)
Q_DECLARE_METATYPE(CatalogueSettings::Tls)

using Row = TestDatabase::Row;

namespace {

const QString Home = QStringLiteral("http://127.0.0.1:9/home");
// Enough titles that the listing lets the event loop run several times.
constexpr qsizetype ManyTitles = 1000000;

// What the server sends for a title stored as `text` in a gbk column.
QByteArray encodeGbk(QStringView text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once probe is gone
}

// Runs a routine to its end, with the event loop running as the window's would.
// The limit only keeps a broken run from hanging.
bool finish(Catalogue &catalogue, void (Catalogue::*routine)(),
            void (Catalogue::*finished)() = &Catalogue::listingFinished)
{
    QSignalSpy done(&catalogue, finished);
    (catalogue.*routine)();
    return done.wait(120000);
}

// Looks up the title the view has selected, and waits for the lookup to end.
bool finishLookup(Catalogue &catalogue, const RecordingView &view)
{
    QSignalSpy done(&catalogue, &Catalogue::lookupFinished);
    catalogue.playSelectedMovie(view.selected);
    return done.wait(120000);
}

bool listAll(const CatalogueSettings &settings, RecordingView &view)
{
    Catalogue catalogue(settings, view);
    return finish(catalogue, &Catalogue::loadCatalogue);
}

bool lookUp(const CatalogueSettings &settings, RecordingView &view)
{
    Catalogue catalogue(settings, view);
    return finishLookup(catalogue, view);
}

// Settings that reach the test server through a fault proxy, with short timeouts.
// Without TLS, so that the proxy can see the query go by.
CatalogueSettings throughProxy(const FaultProxy &proxy, const QString &database)
{
    CatalogueSettings s = TestDatabase::settings(database, Home);
    s.port = proxy.port();
    s.connectTimeout = 1;
    s.readTimeout = 1;
    s.tls = CatalogueSettings::Tls::Off;
    return s;
}

// The account of the tests that watch the program's connections on the server: nothing
// else logs in as it.
constexpr auto Viewer = "viewer";

CatalogueSettings asViewer(CatalogueSettings settings)
{
    settings.user = settings.password = QLatin1String(Viewer);
    return settings;
}

// The viewer's connections that are idle, logged in and waiting for a statement, on the
// server whose root socket is `socket` (the test server's unless given).
int idleViewerConnections(const QString &socket = {})
{
    return TestDatabase::value(QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST"
                                              " WHERE USER = '%1' AND COMMAND = 'Sleep'")
                                   .arg(QLatin1String(Viewer)),
                               socket)
        .toInt();
}

// Ends the viewer's connections from another session, as an administrator does.
bool killViewer()
{
    return TestDatabase::run(
        QStringLiteral("KILL CONNECTION USER '%1';").arg(QLatin1String(Viewer)));
}

// What the viewer's account is given on a server.
QString viewerAccountSql()
{
    return QStringLiteral("DROP USER IF EXISTS '%1'@'127.0.0.1';"
                          "CREATE USER '%1'@'127.0.0.1' IDENTIFIED BY '%1';"
                          "GRANT SELECT ON *.* TO '%1'@'127.0.0.1';")
        .arg(QLatin1String(Viewer));
}

const QList<Row> LookupTitles = {
    {QStringLiteral("'Tom''s'"), QStringLiteral("'u-toms'")},
    {QStringLiteral("'back\\\\'"), QStringLiteral("'u-backslash-end'")},
    {QStringLiteral("'\\\\'' OR 1=1#'"), QStringLiteral("'u-inject'")},
    {QStringLiteral("'星际穿越'"), QStringLiteral("'/srv/电影/星际穿越.mp4'")},
    {QStringLiteral("'乗'"), QStringLiteral("'u-5c'")},
    {QStringLiteral("''"), QStringLiteral("'u-empty'")},
    {QStringLiteral("'Twin'"), QStringLiteral("'u-first'")},
    {QStringLiteral("'Twin'"), QStringLiteral("'u-second'")},
    {QStringLiteral("'NullUrl'"), QStringLiteral("NULL")},
    {QStringLiteral("'Long'"), QStringLiteral("CONCAT('http://127.0.0.1/', REPEAT('a', 70000))")},
    {QStringLiteral("CONCAT('A', CHAR(0), 'B')"), QStringLiteral("'u-nul'")},
    {QStringLiteral("'A'"), QStringLiteral("'u-a'")},
    {QStringLiteral("'ALIENS'"), QStringLiteral("'u-aliens'")},
};

// A private server of the test's own (scripts/testdb), started with wait_timeout=3: it
// closes a connection idle for 3 s, as hosted servers and the proxies before them do.
// Not the shared test server's setting, which every other test's connection would get.
class ShortWaitServer
{
public:
    ~ShortWaitServer()
    {
        if (m_dir.isValid())
            HostProcess::execute(QStringLiteral(VORMILA_SOURCE_DIR "/scripts/testdb"),
                                 {QStringLiteral("stop"), m_dir.path()});
    }
    bool start()
    {
        if (!m_dir.isValid() ||
            HostProcess::execute(
                QStringLiteral(VORMILA_SOURCE_DIR "/scripts/testdb"),
                {QStringLiteral("start"), m_dir.path(), QStringLiteral("--wait-timeout=3")}) != 0)
            return false;
        QFile env(m_dir.filePath(QStringLiteral("env")));
        if (!env.open(QIODevice::ReadOnly))
            return false;
        while (!env.atEnd()) {
            const QString line = QString::fromUtf8(env.readLine()).trimmed();
            if (line.startsWith(QLatin1String("export VORMILA_DB_PORT=")))
                m_port = static_cast<quint16>(line.section(QLatin1Char('='), 1).toUInt());
            else if (line.startsWith(QLatin1String("export VORMILA_TEST_DB_SOCKET=")))
                m_socket = line.section(QLatin1Char('='), 1);
        }
        return m_port && !m_socket.isEmpty() && TestDatabase::run(viewerAccountSql(), m_socket) &&
               TestDatabase::createCatalogue(QStringLiteral("t_lookup"), LookupTitles, m_socket);
    }
    quint16 port() const { return m_port; }
    QString socket() const { return m_socket; }

private:
    QTemporaryDir m_dir;
    quint16 m_port = 0;
    QString m_socket;
};

} // namespace

class CatalogueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    // The test leaves no server call of its own behind, to close a connection while the
    // next test runs, or while the program's exit tears the client library down.
    void cleanup() { QVERIFY(Catalogue::waitForWorkers(30000)); }
    void listing_data();
    void listing();
    void failures_data();
    void failures();
    void nothingBehindABox();
    void faults_data();
    void faults();
    void cancelWhileWaiting_data();
    void cancelWhileWaiting();
    void connectionAhead_data();
    void connectionAhead();
    void lookupDuringListing();
    void newLookupSupersedes();
    void answerAlreadyQueued_data();
    void answerAlreadyQueued();
    void windowGoesWithItsBox_data();
    void windowGoesWithItsBox();
    void listedAgain();
    void endlessListing();
    void unicode();
    void tls_data();
    void tls();
    void rogueServerGetsNoFile();
    void lookup_data();
    void lookup();
    void lookupAhead_data();
    void lookupAhead();
    void lookupAfterListing_data();
    void lookupAfterListing();
    void staleConnectionAhead_data();
    void staleConnectionAhead();
    void lookupFailures_data();
    void lookupFailures();

private:
    std::unique_ptr<ShortWaitServer> m_shortWait; // started by the first test that needs it
};

void CatalogueTest::initTestCase()
{
    QString why;
    if (!TestDatabase::available(&why))
        QFAIL(qPrintable(why));
    // An account whose hourly statement quota is spent by the time the program logs
    // in: the connection opens, and its first statement ("set names gbk") is refused.
    QVERIFY(TestDatabase::run(QStringLiteral(
        "DROP USER IF EXISTS 'spent'@'127.0.0.1';"
        "CREATE USER 'spent'@'127.0.0.1' IDENTIFIED BY 'spent' WITH MAX_QUERIES_PER_HOUR 1;"
        "GRANT SELECT ON *.* TO 'spent'@'127.0.0.1';")));
    HostProcess use;
    use.start(QStringLiteral("mariadb"),
              {QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
               QStringLiteral("--port=") + qEnvironmentVariable("VORMILA_DB_PORT"),
               QStringLiteral("--user=spent"), QStringLiteral("--password=spent"),
               QStringLiteral("--execute=select 1")});
    QVERIFY(use.waitForFinished());
    QVERIFY(use.succeeded());

    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("t_lookup"), LookupTitles));
    QVERIFY(TestDatabase::run(viewerAccountSql()));
    QVERIFY(TestDatabase::run(
        QStringLiteral("DROP DATABASE IF EXISTS t_notable; CREATE DATABASE t_notable;")));
    // One title: whether the connection that reads it is encrypted.
    QVERIFY(TestDatabase::run(QStringLiteral(
        "DROP DATABASE IF EXISTS t_tls; CREATE DATABASE t_tls;"
        "CREATE VIEW t_tls.movie AS SELECT IF(VARIABLE_VALUE <> '', 'encrypted', 'plain')"
        " AS movie_name, 'u' AS movie_url FROM information_schema.SESSION_STATUS"
        " WHERE VARIABLE_NAME = 'Ssl_cipher';")));
    QVERIFY(TestDatabase::createNumbered(QStringLiteral("t_many"), ManyTitles));
}

void CatalogueTest::listing_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QString>("home"); // the page setting; empty: none is opened

    QTest::newRow("row order, Chinese and Latin")
        << QStringList{QStringLiteral("'星际穿越'"), QStringLiteral("'Alien'"),
                       QStringLiteral("'Tom''s Holiday'"), QStringLiteral("'千与千寻'"),
                       QStringLiteral("'Zulu'")}
        << QStringList{QStringLiteral("星际穿越"), QStringLiteral("Alien"),
                       QStringLiteral("Tom's Holiday"), QStringLiteral("千与千寻"),
                       QStringLiteral("Zulu")}
        << Home;
    QTest::newRow("empty table") << QStringList{} << QStringList{} << Home;
    QTest::newRow("NULL and duplicates")
        << QStringList{QStringLiteral("NULL"), QStringLiteral("'Twin'"), QStringLiteral("'Twin'")}
        << QStringList{QString(), QStringLiteral("Twin"), QStringLiteral("Twin")} << Home;
    QTest::newRow("no page set") << QStringList{QStringLiteral("'Alien'")}
                                 << QStringList{QStringLiteral("Alien")} << QString();
}

void CatalogueTest::listing()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, titles);
    QFETCH(QString, home);
    QList<Row> fixture;
    for (const QString &name : rows)
        fixture.append({name, QStringLiteral("'u'")});
    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("t_listing"), fixture));

    RecordingView view;
    QVERIFY(listAll(TestDatabase::settings(QStringLiteral("t_listing"), home), view));

    QCOMPARE(decoded(view.titles), titles);
    // The server sent GBK: the very bytes are kept for the lookup.
    for (qsizetype i = 0; i < titles.size(); ++i)
        QCOMPARE(view.titles[i], encodeGbk(titles[i]));
    QVERIFY(view.errors.isEmpty());
    QCOMPARE(view.pages, home.isEmpty() ? QList<QUrl>{} : QList<QUrl>{QUrl(home)});
}

void CatalogueTest::failures_data()
{
    QTest::addColumn<CatalogueSettings>("settings");
    QTest::addColumn<QList<CatalogueError>>("errors");

    const CatalogueSettings good = TestDatabase::settings(QStringLiteral("t_lookup"), Home);
    CatalogueSettings down = good;
    down.port = closedPort();
    CatalogueSettings badPassword = good;
    badPassword.password = QStringLiteral("wrong");
    CatalogueSettings noDatabase = good;
    noDatabase.database = QStringLiteral("t_missing");
    CatalogueSettings spent = good;
    spent.user = spent.password = QStringLiteral("spent");
    const CatalogueSettings noTable = TestDatabase::settings(QStringLiteral("t_notable"), Home);

    using E = CatalogueError;
    QTest::newRow("server down") << down << QList<E>{E::ConnectFailed, E::QueryFailed};
    QTest::newRow("login refused") << badPassword << QList<E>{E::ConnectFailed, E::QueryFailed};
    QTest::newRow("database missing") << noDatabase << QList<E>{E::ConnectFailed, E::QueryFailed};
    QTest::newRow("charset refused") << spent << QList<E>{E::CharsetFailed, E::QueryFailed};
    CatalogueSettings spentUnicode = spent;
    spentUnicode.charset = Charset::Utf8mb4;
    QTest::newRow("charset refused, utf8mb4")
        << spentUnicode << QList<E>{E::CharsetFailed, E::QueryFailed};
    QTest::newRow("query fails") << noTable << QList<E>{E::QueryFailed};
}

void CatalogueTest::failures()
{
    QFETCH(CatalogueSettings, settings);
    QFETCH(QList<CatalogueError>, errors);

    RecordingView view;
    QVERIFY(listAll(settings, view));
    QCOMPARE(view.errors, errors);
    QVERIFY(view.titles.isEmpty());
    QVERIFY(view.pages.isEmpty());
}

// A box runs an event loop of its own while it waits for the user: what comes from the
// server meanwhile waits too. A million titles are listing when a lookup fails (its
// connection refused: box 00, then 02); while each box shows, no title, status or box
// reaches the window, and the boxes show one at a time. The listing then completes.
void CatalogueTest::nothingBehindABox()
{
    FaultProxy proxy;
    QVERIFY(proxy.start({QStringLiteral("pass"), QStringLiteral("down")}));
    RecordingView view;
    Catalogue catalogue(throughProxy(proxy, QStringLiteral("t_many")), view);
    int behind = 0, depth = 0, deepest = 0;
    qsizetype listedAtBox = -1;
    const auto reached = [&] {
        return view.titles.size() + view.statuses.size() + view.errors.size();
    };
    view.onError = [&] {
        deepest = std::max(deepest, ++depth);
        if (listedAtBox < 0)
            listedAtBox = view.titles.size();
        const qsizetype before = reached();
        QEventLoop box;
        QTimer::singleShot(500, &box, &QEventLoop::quit);
        box.exec();
        behind += static_cast<int>(reached() - before);
        --depth;
    };
    bool asked = false;
    view.onTitles = [&] {
        if (!std::exchange(asked, true)) {
            view.selected = view.titles.first();
            catalogue.playSelectedMovie(view.selected);
        }
    };
    QSignalSpy listed(&catalogue, &Catalogue::listingFinished);
    QSignalSpy looked(&catalogue, &Catalogue::lookupFinished);
    catalogue.loadCatalogue();
    QTRY_COMPARE_WITH_TIMEOUT(listed.size() + looked.size(), 2, 120000);
    // The boxes came while the listing was still under way, or the test shows nothing.
    QVERIFY2(listedAtBox >= 0 && listedAtBox < ManyTitles,
             qPrintable(QString::number(listedAtBox)));
    QCOMPARE(view.errors,
             (QList<CatalogueError>{CatalogueError::ConnectFailed, CatalogueError::QueryFailed}));
    QCOMPARE(behind, 0);
    QCOMPARE(deepest, 1);
    QCOMPARE(view.titles.size(), ManyTitles);
}

void CatalogueTest::faults_data()
{
    QTest::addColumn<QString>("fault"); // see faultproxy.py
    QTest::addColumn<bool>("lookup");   // the lookup, or else the listing
    QTest::addColumn<QList<CatalogueError>>("errors");
    QTest::addColumn<bool>("partial"); // some titles were listed before the fault

    using E = CatalogueError;
    const QList<E> connectFailed{E::ConnectFailed, E::QueryFailed};
    const QList<E> queryFailed{E::QueryFailed};
    for (const bool lookup : {false, true}) {
        const char *routine = lookup ? "lookup" : "listing";
        QTest::addRow("%s: host accepts and never answers", routine)
            << QStringLiteral("silent") << lookup << connectFailed << false;
        QTest::addRow("%s: reply to the query never comes", routine)
            << QStringLiteral("stall:query") << lookup << queryFailed << false;
        QTest::addRow("%s: connection cut at the query", routine)
            << QStringLiteral("cut:query") << lookup << queryFailed << false;
    }
    // A million titles are about 15 MB: these faults strike in the middle.
    QTest::newRow("listing: rows stop coming, socket open")
        << QStringLiteral("stall:300000") << false << queryFailed << true;
    QTest::newRow("listing: connection cut mid-listing")
        << QStringLiteral("cut:300000") << false << queryFailed << true;
}

void CatalogueTest::faults()
{
    QFETCH(QString, fault);
    QFETCH(bool, lookup);
    QFETCH(QList<CatalogueError>, errors);
    QFETCH(bool, partial);

    FaultProxy proxy;
    QVERIFY(proxy.start({fault}));
    RecordingView view;
    view.selected = encodeGbk(u"电影7");
    Catalogue catalogue(throughProxy(proxy, QStringLiteral("t_many")), view);

    // The routine hands its waiting to a thread and returns: the window's events
    // run while the server keeps it waiting.
    bool ranWhileWaiting = false;
    QTimer::singleShot(0, this, [&] { ranWhileWaiting = view.errors.isEmpty(); });
    QVERIFY(lookup ? finishLookup(catalogue, view) : finish(catalogue, &Catalogue::loadCatalogue));

    QVERIFY(ranWhileWaiting);
    QCOMPARE(view.errors, errors);
    QVERIFY(view.pages.isEmpty());
    QVERIFY(view.played.isEmpty());
    QVERIFY(view.playedTitles.isEmpty());
    QCOMPARE(!view.titles.isEmpty(), partial);
    QVERIFY(view.titles.size() < ManyTitles);
    if (!lookup)
        QCOMPARE(view.statuses.last(), CatalogueStatus{});
}

void CatalogueTest::cancelWhileWaiting_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("lookup");
    QTest::newRow("listing, connecting") << QStringLiteral("silent") << false;
    QTest::newRow("listing, waiting for the query") << QStringLiteral("stall:query") << false;
    QTest::newRow("listing, rows arriving") << QStringLiteral("pass") << false;
    QTest::newRow("lookup, connecting") << QStringLiteral("silent") << true;
    QTest::newRow("lookup, waiting for the query") << QStringLiteral("stall:query") << true;
}

// The window goes while the catalogue waits: nothing more reaches it, and the
// threads that waited end.
void CatalogueTest::cancelWhileWaiting()
{
    QFETCH(QString, fault);
    QFETCH(bool, lookup);

    FaultProxy proxy;
    QVERIFY(proxy.start({fault}));
    CatalogueSettings settings = throughProxy(proxy, QStringLiteral("t_many"));
    // A blocked read must be woken by the cancel, not by its timeout.
    settings.readTimeout = 600;
    RecordingView view;
    view.selected = encodeGbk(u"电影7");
    auto catalogue = std::make_unique<Catalogue>(settings, view);
    const QPointer<Catalogue> alive(catalogue.get());
    std::optional<QSignalSpy> finished;
    if (lookup)
        finished.emplace(catalogue.get(), &Catalogue::lookupFinished);
    else
        finished.emplace(catalogue.get(), &Catalogue::listingFinished);
    qsizetype listedAtClose = -1;
    if (fault == QLatin1String("pass")) {
        // The window goes as soon as the first titles show.
        view.onTitles = [&] {
            if (listedAtClose < 0) {
                listedAtClose = view.titles.size();
                QTimer::singleShot(0, this, [&] { catalogue.reset(); });
            }
        };
    } else {
        QTimer::singleShot(300, this, [&] { catalogue.reset(); });
    }
    lookup ? catalogue->playSelectedMovie(view.selected) : catalogue->loadCatalogue();
    QTRY_VERIFY(alive.isNull());
    const qsizetype listed = view.titles.size();

    // The connect timeout (1 s) runs out for the thread that was connecting; the
    // others were woken at once.
    QVERIFY(Catalogue::waitForWorkers(5000));
    QCoreApplication::processEvents();
    QVERIFY(finished->isEmpty());
    QCOMPARE(view.titles.size(), listed);
    if (fault == QLatin1String("pass"))
        QCOMPARE(listed, listedAtClose);
    QVERIFY(listed < ManyTitles);
    QVERIFY(view.errors.isEmpty());
    QVERIFY(view.pages.isEmpty());
    QVERIFY(view.played.isEmpty());
}

void CatalogueTest::connectionAhead_data()
{
    QTest::addColumn<QString>("ahead"); // where the connection begun ahead goes
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<CatalogueError>>("errors");

    using E = CatalogueError;
    // t_tls lists one title, whether its connection is encrypted: the listing read it
    // over the connection begun ahead, made with the settings' TLS.
    QTest::newRow("taken over") << QStringLiteral("t_tls")
                                << QStringList{QStringLiteral("encrypted")} << QList<E>{};
    QTest::newRow("server down") << QStringLiteral("down") << QStringList{}
                                 << QList<E>{E::ConnectFailed, E::QueryFailed};
    // The host takes the connection and never answers; the window goes meanwhile.
    QTest::newRow("window closed while connecting")
        << QStringLiteral("silent") << QStringList{} << QList<E>{};
}

// A connection begun before the window exists is the one the first listing uses; a
// later listing connects by itself.
void CatalogueTest::connectionAhead()
{
    QFETCH(QString, ahead);
    QFETCH(QStringList, titles);
    QFETCH(QList<CatalogueError>, errors);

    const CatalogueSettings settings = TestDatabase::settings(QStringLiteral("t_lookup"), Home);
    CatalogueSettings aheadSettings = TestDatabase::settings(QStringLiteral("t_tls"), Home);
    FaultProxy proxy;
    if (ahead == QLatin1String("down")) {
        aheadSettings.port = closedPort();
    } else if (ahead == QLatin1String("silent")) {
        QVERIFY(proxy.start({ahead}));
        aheadSettings = throughProxy(proxy, QStringLiteral("t_tls"));
    }
    RecordingView view;
    auto catalogue = std::make_unique<Catalogue>(settings, view);
    catalogue->takeConnectionAhead(Catalogue::connectAhead(aheadSettings));

    if (ahead == QLatin1String("silent")) {
        const QPointer<Catalogue> alive(catalogue.get());
        QSignalSpy finished(catalogue.get(), &Catalogue::listingFinished);
        QTimer::singleShot(300, this, [&] { catalogue.reset(); });
        catalogue->loadCatalogue();
        QTRY_VERIFY(alive.isNull());
        // The connect timeout (1 s) runs out; the listing waiting for it then ends.
        QVERIFY(Catalogue::waitForWorkers(5000));
        QCoreApplication::processEvents();
        QVERIFY(finished.isEmpty());
    } else {
        QVERIFY(finish(*catalogue, &Catalogue::loadCatalogue));
    }
    QCOMPARE(decoded(view.titles), titles);
    QCOMPARE(view.errors, errors);
    QCOMPARE(view.pages.size(), errors.isEmpty() && !titles.isEmpty() ? 1 : 0);
    if (!catalogue)
        return;

    view.titles.clear();
    view.errors.clear();
    QVERIFY(finish(*catalogue, &Catalogue::loadCatalogue));
    QCOMPARE(view.titles.size(), 13); // t_lookup's own titles
    QVERIFY(view.errors.isEmpty());
}

void CatalogueTest::lookupDuringListing()
{
    const CatalogueSettings settings = TestDatabase::settings(QStringLiteral("t_many"), Home);
    RecordingView view;
    Catalogue catalogue(settings, view);
    QSignalSpy looked(&catalogue, &Catalogue::lookupFinished);
    view.onTitles = [&] {
        // The third title is on screen: the user double-clicks it.
        if (view.titles.size() >= 3 && view.selected.isEmpty()) {
            view.selected = view.titles[2];
            catalogue.playSelectedMovie(view.selected);
        }
    };
    QVERIFY(finish(catalogue, &Catalogue::loadCatalogue));
    QTRY_COMPARE(looked.size(), 1);

    QCOMPARE(view.played, QStringList{QStringLiteral("u-3")});
    QCOMPARE(view.playedTitles, QStringList{QStringLiteral("电影3")});
    QCOMPARE(view.titles.size(), ManyTitles);
    QCOMPARE(view.titles.last(), encodeGbk(u"电影1000000"));
    QVERIFY(view.errors.isEmpty());
    QCOMPARE(view.pages.size(), 1);
    // The status line said what was going on, and is clear again.
    using Kind = CatalogueStatus::Kind;
    QCOMPARE(view.statuses.first(), CatalogueStatus{Kind::Connecting});
    QVERIFY(view.statuses.contains(CatalogueStatus{Kind::Reading, ManyTitles}));
    QCOMPARE(view.statuses.last(), CatalogueStatus{});
}

// A double-click while an earlier lookup still waits: only the newer one plays,
// and the earlier one's failure is never shown.
void CatalogueTest::newLookupSupersedes()
{
    FaultProxy proxy;
    QVERIFY(proxy.start({QStringLiteral("stall:query"), QStringLiteral("pass")}));
    CatalogueSettings settings = throughProxy(proxy, QStringLiteral("t_lookup"));
    settings.readTimeout = 2;
    RecordingView view;
    Catalogue catalogue(settings, view);
    QSignalSpy looked(&catalogue, &Catalogue::lookupFinished);

    view.selected = "Tom's";
    catalogue.playSelectedMovie(view.selected); // the first connection stalls
    // A fixed wait: the proxy holds the first lookup silent and says nothing of it, so
    // there is no event for "it is stalled by now" before the newer lookup goes.
    QTest::qWait(300);
    view.selected = encodeGbk(u"星际穿越");
    catalogue.playSelectedMovie(view.selected);
    QVERIFY(looked.wait(10000));
    // The stalled one's thread has ended too (cancelled, or past its read timeout):
    // what it still sent is in the queue, and the catalogue has had it.
    QVERIFY(Catalogue::waitForWorkers(10000));
    QCoreApplication::processEvents();
    QCOMPARE(looked.size(), 1);
    QCOMPARE(view.played, QStringList{QStringLiteral("/srv/电影/星际穿越.mp4")});
    QVERIFY(view.errors.isEmpty());
}

void CatalogueTest::answerAlreadyQueued_data()
{
    QTest::addColumn<bool>("listing"); // or a lookup
    QTest::newRow("lookup: the next double-click") << false;
    QTest::newRow("listing: started again") << true;
}

// The earlier request's whole answer is already queued for the window when the newer
// one is made: the window has not turned its event loop since. Only the newer answer
// reaches the view, and all of it.
void CatalogueTest::answerAlreadyQueued()
{
    QFETCH(bool, listing);

    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("t_queued"),
                                          {{QStringLiteral("'甲'"), QStringLiteral("'u-jia'")},
                                           {QStringLiteral("'乙'"), QStringLiteral("'u-yi'")}}));
    RecordingView view;
    Catalogue catalogue(TestDatabase::settings(QStringLiteral("t_queued"), Home), view);
    QSignalSpy listed(&catalogue, &Catalogue::listingFinished);
    QSignalSpy looked(&catalogue, &Catalogue::lookupFinished);
    view.selected = encodeGbk(u"甲");
    if (listing)
        catalogue.loadCatalogue();
    else
        catalogue.playSelectedMovie(view.selected);
    // Holds the event loop until the worker has posted its last event and ended.
    QVERIFY(Catalogue::waitForWorkers(30000));

    if (listing) {
        // The catalogue changed meanwhile, and the listing starts over (F5).
        QVERIFY(TestDatabase::run(
            QStringLiteral("INSERT INTO t_queued.movie VALUES ('丙', 'u-bing');")));
        catalogue.loadCatalogue();
        QVERIFY(listed.wait(30000));
        QVERIFY(Catalogue::waitForWorkers(30000));
        QCoreApplication::processEvents();
        QCOMPARE(decoded(view.titles),
                 (QStringList{QStringLiteral("甲"), QStringLiteral("乙"), QStringLiteral("丙")}));
        QCOMPARE(listed.size(), 1);
        QCOMPARE(view.listings, 1);
        QCOMPARE(view.pages.size(), 1);
    } else {
        view.selected = encodeGbk(u"乙");
        catalogue.playSelectedMovie(view.selected);
        QVERIFY(looked.wait(30000));
        QVERIFY(Catalogue::waitForWorkers(30000));
        QCoreApplication::processEvents();
        QCOMPARE(view.played, QStringList{QStringLiteral("u-yi")});
        QCOMPARE(looked.size(), 1);
    }
    QVERIFY(view.errors.isEmpty());
}

// Listed again, the catalogue's titles replace those listed before; the publisher's
// page was opened after the first complete listing, and is not again.
void CatalogueTest::listedAgain()
{
    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("t_again"),
                                          {{QStringLiteral("'甲'"), QStringLiteral("'u-jia'")},
                                           {QStringLiteral("'乙'"), QStringLiteral("'u-yi'")}}));
    RecordingView view;
    Catalogue catalogue(TestDatabase::settings(QStringLiteral("t_again"), Home), view);
    QVERIFY(finish(catalogue, &Catalogue::loadCatalogue));
    QVERIFY(
        TestDatabase::run(QStringLiteral("DELETE FROM t_again.movie WHERE movie_name = '甲';"
                                         "INSERT INTO t_again.movie VALUES ('丙', 'u-bing');")));
    QVERIFY(finish(catalogue, &Catalogue::loadCatalogue));
    QCOMPARE(decoded(view.titles), (QStringList{QStringLiteral("乙"), QStringLiteral("丙")}));
    QCOMPARE(view.listings, 2);
    QCOMPARE(view.pages, QList<QUrl>{QUrl(Home)});
    QVERIFY(view.errors.isEmpty());
}

// With utf8mb4, titles beyond GBK travel as UTF-8, and the lookup sends the very
// bytes back.
// A server that sends titles without end (a billion, made as they are sent): the listing
// stops at its bound, keeps what it listed, says so, and opens no page, the window's
// event loop turning throughout.
void CatalogueTest::endlessListing()
{
    QVERIFY(TestDatabase::run(QStringLiteral(
        "DROP DATABASE IF EXISTS t_endless; CREATE DATABASE t_endless; USE t_endless; "
        "CREATE VIEW movie AS SELECT CONCAT('电影', seq) AS movie_name, "
        "CONCAT('u-', seq) AS movie_url FROM seq_1_to_1000000000;")));
    CatalogueSettings settings = TestDatabase::settings(QStringLiteral("t_endless"), Home);
    settings.maxTitles = 50000;
    RecordingView view;
    Catalogue catalogue(settings, view);
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, this, [&] { ++ticks; });
    tick.start(1);
    QVERIFY(finish(catalogue, &Catalogue::loadCatalogue));
    QCOMPARE(view.titles.size(), 50000);
    QCOMPARE(view.titles.first(), encodeGbk(u"电影1"));
    QCOMPARE(view.titles.last(), encodeGbk(u"电影50000"));
    QVERIFY(view.errors.isEmpty());
    QVERIFY(view.pages.isEmpty());
    QCOMPARE(view.statuses.last(), (CatalogueStatus{CatalogueStatus::Kind::Cut, 50000}));
    QVERIFY(ticks > 1);
}

void CatalogueTest::unicode()
{
    QVERIFY(TestDatabase::run(
        QStringLiteral("DROP DATABASE IF EXISTS t_unicode; CREATE DATABASE t_unicode;"
                       "USE t_unicode;") +
        TestDatabase::movieTable().replace(QStringLiteral("gbk"), QStringLiteral("utf8mb4")) +
        QStringLiteral("INSERT INTO movie VALUES ('笑脸 😀', 'http://127.0.0.1/😀.mp4'),"
                       " ('𠀀', 'u-rare'), ('Alien', 'u-alien');")));
    CatalogueSettings settings = TestDatabase::settings(QStringLiteral("t_unicode"));
    settings.charset = Charset::Utf8mb4;
    RecordingView view;
    QVERIFY(listAll(settings, view));
    QCOMPARE(view.titles, (QList<QByteArray>{QStringLiteral("笑脸 😀").toUtf8(),
                                             QStringLiteral("𠀀").toUtf8(), "Alien"}));
    view.selected = view.titles.first();
    QVERIFY(lookUp(settings, view));
    QCOMPARE(view.played, QStringList{QStringLiteral("http://127.0.0.1/😀.mp4")});
    QCOMPARE(view.playedTitles, QStringList{QStringLiteral("笑脸 😀")});
}

void CatalogueTest::windowGoesWithItsBox_data()
{
    QTest::addColumn<bool>("listing"); // or a lookup
    QTest::newRow("listing's error") << true;
    QTest::newRow("lookup's error") << false;
}

// The user closes the window while the routine's last error box is up, and the window
// takes the catalogue with it: nothing touches the catalogue afterwards (the
// sanitizer build would say so).
void CatalogueTest::windowGoesWithItsBox()
{
    QFETCH(bool, listing);

    RecordingView view;
    auto *catalogue = new Catalogue(TestDatabase::settings(QStringLiteral("t_notable")), view);
    const QPointer<Catalogue> alive(catalogue);
    view.onError = [&] { delete catalogue; };
    if (listing)
        catalogue->loadCatalogue();
    else
        catalogue->playSelectedMovie(view.selected);
    QTRY_VERIFY_WITH_TIMEOUT(!alive, 30000);
    QVERIFY(Catalogue::waitForWorkers(30000));
    QCoreApplication::processEvents();
    QCOMPARE(view.errors, QList<CatalogueError>{CatalogueError::QueryFailed});
    QVERIFY(view.pages.isEmpty());
}

void CatalogueTest::tls_data()
{
    using Tls = CatalogueSettings::Tls;
    QTest::addColumn<Tls>("tls");
    QTest::addColumn<QByteArray>("ca");  // environment variable naming the CA file
    QTest::addColumn<QString>("listen"); // where the program reaches the server
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("seen"); // what the listing says, or null for 00 then 02

    const QByteArray ca = "VORMILA_TEST_DB_CA", otherCa = "VORMILA_TEST_DB_OTHER_CA";
    const QString named = QStringLiteral("127.0.0.1"); // the address in the certificate
    const QString pass = QStringLiteral("pass"), plain = QStringLiteral("plain");
    const QString encrypted = QStringLiteral("encrypted"), clear = QStringLiteral("plain");
    QTest::newRow("verify, right CA") << Tls::Verify << ca << named << pass << encrypted;
    QTest::newRow("verify, wrong CA") << Tls::Verify << otherCa << named << pass << QString();
    QTest::newRow("verify, wrong host name")
        << Tls::Verify << ca << QStringLiteral("127.0.0.2") << pass << QString();
    QTest::newRow("verify, TLS stripped") << Tls::Verify << ca << named << plain << QString();
    QTest::newRow("required") << Tls::Required << QByteArray() << named << pass << encrypted;
    QTest::newRow("required, TLS stripped")
        << Tls::Required << QByteArray() << named << plain << QString();
    QTest::newRow("preferred") << Tls::Preferred << QByteArray() << named << pass << encrypted;
    QTest::newRow("preferred, TLS stripped")
        << Tls::Preferred << QByteArray() << named << plain << clear;
    QTest::newRow("off") << Tls::Off << QByteArray() << named << pass << clear;
}

void CatalogueTest::tls()
{
    QFETCH(CatalogueSettings::Tls, tls);
    QFETCH(QByteArray, ca);
    QFETCH(QString, listen);
    QFETCH(QString, fault);
    QFETCH(QString, seen);

    FaultProxy proxy;
    QVERIFY(proxy.start({fault}, listen));
    CatalogueSettings settings = throughProxy(proxy, QStringLiteral("t_tls"));
    settings.host = listen;
    settings.tls = tls;
    settings.connectTimeout = settings.readTimeout = 10;
    if (!ca.isEmpty())
        settings.tlsCa = qEnvironmentVariable(ca.constData());

    RecordingView view;
    QVERIFY(listAll(settings, view));
    if (seen.isNull()) {
        QCOMPARE(view.errors, (QList<CatalogueError>{CatalogueError::ConnectFailed,
                                                     CatalogueError::QueryFailed}));
        QVERIFY(view.titles.isEmpty());
        return;
    }
    QVERIFY(view.errors.isEmpty());
    // The one title says whether the connection that read it was encrypted.
    QCOMPARE(decoded(view.titles), QStringList{seen});
}

// A server in a hostile hand answers the listing by asking for a local file: the
// program sends it nothing, and the listing fails.
void CatalogueTest::rogueServerGetsNoFile()
{
    QTemporaryDir dir;
    const QString secret = dir.filePath(QStringLiteral("secret"));
    const QString received = dir.filePath(QStringLiteral("received"));
    QFile file(secret);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("the user's own words");
    file.close();
    ServerScript rogue;
    QVERIFY(rogue.start(QStringLiteral("rogueserver.py"), {secret, received}));
    CatalogueSettings settings = TestDatabase::settings(QStringLiteral("video"), Home);
    settings.port = rogue.port();

    // The server does get the file from a client that allows it.
    HostProcess allowing;
    allowing.start(QStringLiteral("mariadb"),
                   {QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
                    QStringLiteral("--port=%1").arg(rogue.port()), QStringLiteral("--user=u"),
                    QStringLiteral("--local-infile=1"),
                    QStringLiteral("--execute=select movie_name from movie")});
    QVERIFY(allowing.waitForFinished());
    QFile got(received);
    QVERIFY(got.open(QIODevice::ReadOnly));
    QCOMPARE(got.readAll(), QByteArray("the user's own words"));
    got.close();
    QVERIFY(got.remove());

    RecordingView view;
    QVERIFY(listAll(settings, view));
    QCOMPARE(view.errors, QList<CatalogueError>{CatalogueError::QueryFailed});
    QVERIFY(view.pages.isEmpty());
    if (got.open(QIODevice::ReadOnly))
        QVERIFY(!got.readAll().contains("own words"));
}

void CatalogueTest::lookup_data()
{
    QTest::addColumn<QByteArray>("selected");
    QTest::addColumn<QString>("address"); // null: nothing is played
    QTest::addColumn<QString>("name");

    const auto row = [](const char *tag, const QByteArray &selected, const QString &address,
                        const QString &name) { QTest::newRow(tag) << selected << address << name; };
    row("apostrophe", "Tom's", QStringLiteral("u-toms"), QStringLiteral("Tom's"));
    row("backslash at the end", "back\\", QStringLiteral("u-backslash-end"),
        QStringLiteral("back\\"));
    row("quote-escaping attack", "\\' OR 1=1#", QStringLiteral("u-inject"),
        QStringLiteral("\\' OR 1=1#"));
    row("Chinese title and path", encodeGbk(u"星际穿越"), QStringLiteral("/srv/电影/星际穿越.mp4"),
        QStringLiteral("星际穿越"));
    row("GBK pair ending in 0x5C", QByteArray::fromHex("815c"), QStringLiteral("u-5c"),
        QStringLiteral("乗"));
    row("empty title", "", QStringLiteral("u-empty"), QString());
    row("two rows, one title", "Twin", QStringLiteral("u-first"), QStringLiteral("Twin"));
    row("NULL address", "NullUrl", QStringLiteral(""), QStringLiteral("NullUrl"));
    row("address over 64 KiB", "Long",
        QStringLiteral("http://127.0.0.1/") + QString(70000, QLatin1Char('a')),
        QStringLiteral("Long"));
    row("NUL byte inside", QByteArray("A\0B", 3), QStringLiteral("u-nul"),
        QString::fromUtf8("A\0B", 3));
    row("stored spelling in the caption", "aliens", QStringLiteral("u-aliens"),
        QStringLiteral("ALIENS"));
    row("no such title", "Nowhere", QString(), QString());
}

void CatalogueTest::lookup()
{
    QFETCH(QByteArray, selected);
    QFETCH(QString, address);
    QFETCH(QString, name);

    RecordingView view;
    view.selected = selected;
    QVERIFY(lookUp(TestDatabase::settings(QStringLiteral("t_lookup")), view));

    QVERIFY(view.errors.isEmpty());
    if (address.isNull()) {
        QVERIFY(view.played.isEmpty());
        QVERIFY(view.playedTitles.isEmpty());
        return;
    }
    QCOMPARE(view.played, QStringList{address});
    QCOMPARE(view.playedTitles, QStringList{name});
}

void CatalogueTest::lookupAhead_data()
{
    QTest::addColumn<QStringList>("faults"); // the proxy's, connection by connection
    QTest::addColumn<int>("keptMs");         // how long a connection begun ahead is kept
    QTest::addColumn<int>("waitMs");         // before the lookup
    QTest::addColumn<bool>("killed");        // the connection begun ahead, before the lookup
    QTest::addColumn<QStringList>("played");
    QTest::addColumn<QList<CatalogueError>>("errors");
    QTest::addColumn<int>("connects"); // the lookup's, with the one begun ahead

    using E = CatalogueError;
    const QStringList toms{QStringLiteral("u-toms")};
    const QString pass = QStringLiteral("pass"), down = QStringLiteral("down");
    // A second connection would find the server down: the lookup played on the first.
    QTest::newRow("taken over") << QStringList{pass, down} << 20000 << 0 << false << toms
                                << QList<E>{} << 1;
    QTest::newRow("kept while it waits")
        << QStringList{pass, down} << 20000 << 300 << false << toms << QList<E>{} << 1;
    // Kept too long, it is let go and the lookup connects afresh.
    QTest::newRow("let go after waiting too long")
        << QStringList{down, pass} << 50 << 300 << false << toms << QList<E>{} << 2;
    // The catalogue was down a moment ago: the lookup says so without trying again.
    QTest::newRow("begun on a server that is down")
        << QStringList{down} << 20000 << 0 << false << QStringList{}
        << QList<E>{E::ConnectFailed, E::QueryFailed} << 1;
    // Closed by the server meanwhile, it is replaced once, and never more: a fresh
    // connection that fails is the catalogue's failure, with the boxes of one.
    QTest::newRow("closed meanwhile: replaced")
        << QStringList{pass} << 20000 << 0 << true << toms << QList<E>{} << 2;
    QTest::newRow("closed meanwhile, and the server down since")
        << QStringList{pass, down} << 20000 << 0 << true << QStringList{}
        << QList<E>{E::ConnectFailed, E::QueryFailed} << 2;
    // A third connection would play.
    QTest::newRow("closed meanwhile, and the fresh one lost at the lookup")
        << QStringList{pass, QStringLiteral("cut:query"), pass} << 20000 << 0 << true
        << QStringList{} << QList<E>{E::QueryFailed} << 2;
}

// The user reaching for a title begins the connection its lookup then takes over,
// however often they reach for it.
void CatalogueTest::lookupAhead()
{
    QFETCH(QStringList, faults);
    QFETCH(int, keptMs);
    QFETCH(int, waitMs);
    QFETCH(bool, killed);
    QFETCH(QStringList, played);
    QFETCH(QList<CatalogueError>, errors);
    QFETCH(int, connects);

    FaultProxy proxy;
    QVERIFY(proxy.start(faults));
    RecordingView view;
    view.selected = "Tom's";
    Catalogue catalogue(asViewer(throughProxy(proxy, QStringLiteral("t_lookup"))), view);
    catalogue.setLookupAheadMs(keptMs);
    for (int reach = 0; reach < 3; ++reach)
        catalogue.prepareLookup();
    if (waitMs > 0)
        QTest::qWait(waitMs); // the time itself is what is tested
    if (killed) {
        QTRY_COMPARE_WITH_TIMEOUT(idleViewerConnections(), 1, 10000);
        QVERIFY(killViewer());
        QTRY_COMPARE_WITH_TIMEOUT(idleViewerConnections(), 0, 10000);
    }
    QVERIFY(finishLookup(catalogue, view));
    QCOMPARE(view.played, played);
    QCOMPARE(view.errors, errors);
    QCOMPARE(proxy.accepted(), connects);
}

void CatalogueTest::lookupAfterListing_data()
{
    QTest::addColumn<QStringList>("faults"); // the proxy's, connection by connection
    QTest::addColumn<int>("maxTitles");
    QTest::addColumn<bool>("reached"); // the user reached for a title as the listing ran
    QTest::addColumn<int>("connects");

    const QString pass = QStringLiteral("pass"), down = QStringLiteral("down");
    // A second connection would find the server down: the lookup played on the listing's.
    QTest::newRow("after a complete listing") << QStringList{pass, down} << 1000 << false << 1;
    // Its rows not all read, a listing cut short leaves its connection unusable.
    QTest::newRow("after a listing cut short") << QStringList{pass, pass} << 2 << false << 2;
    // The connection begun as the user reached for the title is the one taken over.
    QTest::newRow("reached for during the listing")
        << QStringList{pass, pass, down} << 1000 << true << 2;
}

// The first title played after a listing needs no connection of its own: the listing's,
// read to its end, is taken over.
void CatalogueTest::lookupAfterListing()
{
    QFETCH(QStringList, faults);
    QFETCH(int, maxTitles);
    QFETCH(bool, reached);
    QFETCH(int, connects);

    FaultProxy proxy;
    QVERIFY(proxy.start(faults));
    RecordingView view;
    view.selected = "Tom's";
    CatalogueSettings settings = throughProxy(proxy, QStringLiteral("t_lookup"));
    settings.maxTitles = maxTitles;
    Catalogue catalogue(settings, view);
    QSignalSpy listed(&catalogue, &Catalogue::listingFinished);
    catalogue.loadCatalogue();
    if (reached)
        catalogue.prepareLookup();
    QVERIFY(listed.wait(60000));
    QVERIFY(finishLookup(catalogue, view));
    QCOMPARE(view.errors, QList<CatalogueError>{});
    QCOMPARE(view.played, QStringList{QStringLiteral("u-toms")});
    QCOMPARE(proxy.accepted(), connects);
}

void CatalogueTest::staleConnectionAhead_data()
{
    QTest::addColumn<QString>("closedBy"); // "wait_timeout" or "KILL"
    QTest::addColumn<CatalogueSettings::Tls>("tls");
    QTest::addColumn<bool>("listing"); // the listing's connection begun ahead, or the lookup's

    using Tls = CatalogueSettings::Tls;
    const QString idle = QStringLiteral("wait_timeout"), kill = QStringLiteral("KILL");
    // The library says it differently with and without TLS.
    QTest::newRow("lookup, idle past the server's wait_timeout") << idle << Tls::Off << false;
    QTest::newRow("lookup, idle past the server's wait_timeout, TLS")
        << idle << Tls::Preferred << false;
    QTest::newRow("lookup, killed by the administrator") << kill << Tls::Off << false;
    QTest::newRow("lookup, killed by the administrator, TLS") << kill << Tls::Preferred << false;
    QTest::newRow("listing, idle past the server's wait_timeout, TLS")
        << idle << Tls::Preferred << true;
    QTest::newRow("listing, killed by the administrator") << kill << Tls::Off << true;
}

// A connection begun ahead that the server closed while it waited is no failure of a
// catalogue that works: the routine connects afresh and shows no box.
void CatalogueTest::staleConnectionAhead()
{
    QFETCH(QString, closedBy);
    QFETCH(CatalogueSettings::Tls, tls);
    QFETCH(bool, listing);

    CatalogueSettings settings = asViewer(TestDatabase::settings(QStringLiteral("t_lookup"), Home));
    settings.tls = tls;
    QString socket; // root's, on the server the catalogue is on
    if (closedBy == QLatin1String("wait_timeout")) {
        if (!m_shortWait) {
            m_shortWait = std::make_unique<ShortWaitServer>();
            QVERIFY(m_shortWait->start());
        }
        settings.port = m_shortWait->port();
        socket = m_shortWait->socket();
    }

    RecordingView view;
    view.selected = "Tom's";
    Catalogue catalogue(settings, view);
    if (listing)
        catalogue.takeConnectionAhead(Catalogue::connectAhead(settings));
    else
        catalogue.prepareLookup();
    QTRY_COMPARE_WITH_TIMEOUT(idleViewerConnections(socket), 1, 10000);
    if (closedBy == QLatin1String("KILL"))
        QVERIFY(killViewer());
    // Gone from the server: its idle timeout has run out, or the KILL is through.
    QTRY_COMPARE_WITH_TIMEOUT(idleViewerConnections(socket), 0, 30000);

    QVERIFY(listing ? finish(catalogue, &Catalogue::loadCatalogue) : finishLookup(catalogue, view));
    QCOMPARE(view.errors, QList<CatalogueError>{});
    if (listing) {
        QCOMPARE(view.titles.size(), LookupTitles.size());
        QCOMPARE(view.pages.size(), 1);
    } else {
        QCOMPARE(view.played, QStringList{QStringLiteral("u-toms")});
    }
}

void CatalogueTest::lookupFailures_data()
{
    QTest::addColumn<CatalogueSettings>("settings");
    QTest::addColumn<QList<CatalogueError>>("errors");

    using E = CatalogueError;
    CatalogueSettings down = TestDatabase::settings(QStringLiteral("t_lookup"));
    down.port = closedPort();
    QTest::newRow("server down") << down << QList<E>{E::ConnectFailed, E::QueryFailed};
    QTest::newRow("query fails") << TestDatabase::settings(QStringLiteral("t_notable"))
                                 << QList<E>{E::QueryFailed};
}

void CatalogueTest::lookupFailures()
{
    QFETCH(CatalogueSettings, settings);
    QFETCH(QList<CatalogueError>, errors);

    RecordingView view;
    view.selected = "Tom's";
    QVERIFY(lookUp(settings, view));
    QCOMPARE(view.errors, errors);
    QVERIFY(view.played.isEmpty());
    QVERIFY(view.playedTitles.isEmpty());
}

QTEST_GUILESS_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
