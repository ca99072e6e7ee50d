// The catalogue on a three-node Galera cluster (scripts/testcluster), reached
// through the host list the client library fails over by itself.

#include "Catalogue.h"
#include "RecordingView.h"
#include "ServerScript.h"
#include "TestDatabase.h"
#include "TestMetaTypes.h"

#include <QtTest>

namespace {

QString socketOf(int node)
{
    return qEnvironmentVariable(QStringLiteral("VORMILA_CLUSTER_SOCKET_%1").arg(node).toLatin1());
}

bool stopNode(int node)
{
    return QProcess::execute(QStringLiteral(VORMILA_SOURCE_DIR "/scripts/testcluster"),
                             {QStringLiteral("stop-node"),
                              qEnvironmentVariable("VORMILA_CLUSTER_DIR"),
                              QString::number(node)}) == 0;
}

CatalogueSettings clusterSettings(const QString &hosts)
{
    CatalogueSettings s;
    s.host = hosts;
    s.user = qEnvironmentVariable("VORMILA_DB_USER");
    s.password = qEnvironmentVariable("VORMILA_DB_PASSWORD");
    s.database = QStringLiteral("video");
    s.homeUrl = QUrl(QStringLiteral("http://127.0.0.1:9/home"));
    s.connectTimeout = 1;
    s.readTimeout = 5;
    return s;
}

} // namespace

class ClusterTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cases_data();
    void cases();
};

void ClusterTest::initTestCase()
{
    QVERIFY2(!qEnvironmentVariableIsEmpty("VORMILA_CLUSTER_HOSTS"),
             "run with tests/cluster/run-cluster (scripts/test does)");
    QVERIFY(TestDatabase::run(QStringLiteral("INSERT INTO video.movie (movie_name, movie_url) "
                                             "VALUES ('星际穿越', 'u-1'), ('Alien', 'u-2');"),
                              socketOf(1)));
}

// One cluster for the whole table: the rows run in order, and each leaves the
// cluster as the next one expects it.
void ClusterTest::cases_data()
{
    QTest::addColumn<QString>("before");  // "", "insert through N", "stop N"
    QTest::addColumn<QString>("first");   // a host put before the cluster's: "", "silent", "cut"
    QTest::addColumn<int>("stopBetween"); // a node stopped between the listing and a lookup
    QTest::addColumn<bool>("ahead");      // the lookup's connection begun before the listing
    QTest::addColumn<QStringList>("titles");
    QTest::addColumn<QList<CatalogueError>>("errors");

    using E = CatalogueError;
    const QStringList two{QStringLiteral("星际穿越"), QStringLiteral("Alien")};
    const QStringList three = two + QStringList{QStringLiteral("新片")};
    QTest::newRow("all up") << QString() << QString() << 0 << false << two << QList<E>{};
    // Connector/C goes on to the next host when a connection is refused, not when
    // a host takes it and then says nothing: the connect timeout ends that attempt,
    // and the connection.
    QTest::newRow("a host before them takes the connection and never answers")
        << QString() << QStringLiteral("silent") << 0 << false << QStringList{}
        << QList<E>{E::ConnectFailed, E::QueryFailed};
    QTest::newRow("a read that fails is not retried on another node")
        << QString() << QStringLiteral("cut") << 0 << false << QStringList{}
        << QList<E>{E::QueryFailed};
    QTest::newRow("a title inserted through node 3 is listed by the next start")
        << QStringLiteral("insert through 3") << QString() << 0 << false << three << QList<E>{};
    QTest::newRow("node 1 stops between the listing and a double-click")
        << QString() << QString() << 1 << false << three << QList<E>{};
    QTest::newRow("node 1 down at start: another lists")
        << QString() << QString() << 0 << false << three << QList<E>{};
    // The pointer is over the list as the window opens: the lookup's connection begins
    // on node 2, which then stops. The lookup connects afresh, through the whole list.
    QTest::newRow("node 2 stops under the lookup's connection begun ahead")
        << QString() << QString() << 2 << true << three << QList<E>{};
    QTest::newRow("all stopped") << QStringLiteral("stop 2 3") << QString() << 0 << false
                                 << QStringList{} << QList<E>{E::ConnectFailed, E::QueryFailed};
}

void ClusterTest::cases()
{
    QFETCH(QString, before);
    QFETCH(QString, first);
    QFETCH(int, stopBetween);
    QFETCH(bool, ahead);
    QFETCH(QStringList, titles);
    QFETCH(QList<CatalogueError>, errors);

    if (before == QLatin1String("insert through 3"))
        QVERIFY(TestDatabase::run(
            QStringLiteral(
                "INSERT INTO video.movie (movie_name, movie_url) VALUES ('新片', 'u-3');"),
            socketOf(3)));
    if (before.startsWith(QLatin1String("stop ")))
        for (const QString &node : before.mid(5).split(QLatin1Char(' ')))
            QVERIFY(stopNode(node.toInt()));

    // The list goes to the library as it is, comma-separated.
    QString hosts = qEnvironmentVariable("VORMILA_CLUSTER_HOSTS");
    FaultProxy proxy;
    if (!first.isEmpty()) {
        const QString second = hosts.section(QLatin1Char(','), 1, 1);
        QVERIFY(proxy.start({first == QLatin1String("cut") ? QStringLiteral("cut:query")
                                                           : QStringLiteral("silent")},
                            QStringLiteral("127.0.0.1"), second));
        hosts = QStringLiteral("127.0.0.1:%1,").arg(proxy.port()) + hosts;
    }
    CatalogueSettings settings = clusterSettings(hosts);
    // So that the proxy sees the query go by.
    settings.tls = CatalogueSettings::Tls::Off;

    RecordingView view;
    Catalogue catalogue(settings, view);
    QSignalSpy listed(&catalogue, &Catalogue::listingFinished);
    if (ahead)
        catalogue.prepareLookup();
    catalogue.loadCatalogue();
    QVERIFY(listed.wait(60000));
    QCOMPARE(decoded(view.titles), titles);
    QCOMPARE(view.errors, errors);
    QCOMPARE(view.pages.size(), errors.isEmpty() ? 1 : 0);

    if (stopBetween) {
        if (ahead) {
            // It waits on that node, logged in: that connection is the one that stops.
            const QString waiting =
                QStringLiteral("SELECT COUNT(*) FROM information_schema.PROCESSLIST"
                               " WHERE USER = '%1' AND COMMAND = 'Sleep'")
                    .arg(settings.user);
            QTRY_COMPARE_WITH_TIMEOUT(TestDatabase::value(waiting, socketOf(stopBetween)),
                                      QStringLiteral("1"), 10000);
        }
        QVERIFY(stopNode(stopBetween));
        QSignalSpy looked(&catalogue, &Catalogue::lookupFinished);
        view.selected = view.titles.value(1);
        catalogue.playSelectedMovie(view.selected);
        QVERIFY(looked.wait(60000));
        QCOMPARE(view.played, QStringList{QStringLiteral("u-2")});
        QVERIFY(view.errors.isEmpty());
    }
}

QTEST_GUILESS_MAIN(ClusterTest)
#include "tst_cluster.moc"
