// The catalogue routines against a real MariaDB server, seen through a recording
// window.

#include "Catalogue.h"
#include "RecordingView.h"
#include "TestDatabase.h"
#include "Text.h"

#include <QStringEncoder>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

Q_DECLARE_METATYPE(CatalogueSettings)
Q_DECLARE_METATYPE(CatalogueError)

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

QStringList decoded(const QList<QByteArray> &titles)
{
    QStringList out;
    for (const QByteArray &t : titles)
        out.append(decodeGbk(t));
    return out;
}

quint16 closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once probe is gone
}

} // namespace

class CatalogueTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void listing_data();
    void listing();
    void failures_data();
    void failures();
    void listingStopsWhenWindowGoes();
    void lookupDuringListing();
    void lookup_data();
    void lookup();
    void lookupFailures_data();
    void lookupFailures();
    void settings_data();
    void settings();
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
    QProcess use;
    use.start(QStringLiteral("mariadb"),
              {QStringLiteral("--no-defaults"), QStringLiteral("--host=127.0.0.1"),
               QStringLiteral("--port=") + qEnvironmentVariable("VORMILA_DB_PORT"),
               QStringLiteral("--user=spent"), QStringLiteral("--password=spent"),
               QStringLiteral("--execute=select 1")});
    QVERIFY(use.waitForFinished());
    QCOMPARE(use.exitCode(), 0);

    QVERIFY(TestDatabase::createCatalogue(
        QStringLiteral("t_lookup"),
        {
            {QStringLiteral("'Tom''s'"), QStringLiteral("'u-toms'")},
            {QStringLiteral("'back\\\\'"), QStringLiteral("'u-backslash-end'")},
            {QStringLiteral("'\\\\'' OR 1=1#'"), QStringLiteral("'u-inject'")},
            {QStringLiteral("'星际穿越'"), QStringLiteral("'/srv/电影/星际穿越.mp4'")},
            {QStringLiteral("'乗'"), QStringLiteral("'u-5c'")},
            {QStringLiteral("''"), QStringLiteral("'u-empty'")},
            {QStringLiteral("'Twin'"), QStringLiteral("'u-first'")},
            {QStringLiteral("'Twin'"), QStringLiteral("'u-second'")},
            {QStringLiteral("'NullUrl'"), QStringLiteral("NULL")},
            {QStringLiteral("'Long'"),
             QStringLiteral("CONCAT('http://127.0.0.1/', REPEAT('a', 70000))")},
            {QStringLiteral("CONCAT('A', CHAR(0), 'B')"), QStringLiteral("'u-nul'")},
            {QStringLiteral("'A'"), QStringLiteral("'u-a'")},
            {QStringLiteral("'ALIENS'"), QStringLiteral("'u-aliens'")},
        }));
    QVERIFY(TestDatabase::run(
        QStringLiteral("DROP DATABASE IF EXISTS t_notable; CREATE DATABASE t_notable;")));
    QVERIFY(TestDatabase::run(
        QStringLiteral("DROP DATABASE IF EXISTS t_many; CREATE DATABASE t_many; USE t_many;"
                       "CREATE TABLE movie (movie_name VARCHAR(255), movie_url MEDIUMTEXT)"
                       " CHARACTER SET gbk;"
                       "INSERT INTO movie SELECT CONCAT('电影', seq), CONCAT('u-', seq)"
                       " FROM seq_1_to_%1;")
            .arg(ManyTitles)));
}

void CatalogueTest::listing_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("titles");

    QTest::newRow("row order, Chinese and Latin")
        << QStringList{QStringLiteral("'星际穿越'"), QStringLiteral("'Alien'"),
                       QStringLiteral("'Tom''s Holiday'"), QStringLiteral("'千与千寻'"),
                       QStringLiteral("'Zulu'")}
        << QStringList{QStringLiteral("星际穿越"), QStringLiteral("Alien"),
                       QStringLiteral("Tom's Holiday"), QStringLiteral("千与千寻"),
                       QStringLiteral("Zulu")};
    QTest::newRow("empty table") << QStringList{} << QStringList{};
    QTest::newRow("NULL and duplicates")
        << QStringList{QStringLiteral("NULL"), QStringLiteral("'Twin'"), QStringLiteral("'Twin'")}
        << QStringList{QString(), QStringLiteral("Twin"), QStringLiteral("Twin")};
}

void CatalogueTest::listing()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, titles);
    QList<Row> fixture;
    for (const QString &name : rows)
        fixture.append({name, QStringLiteral("'u'")});
    QVERIFY(TestDatabase::createCatalogue(QStringLiteral("t_listing"), fixture));

    RecordingView view;
    LoadCatalogue(TestDatabase::settings(QStringLiteral("t_listing"), Home), view);

    QCOMPARE(decoded(view.titles), titles);
    // The server sent GBK: the very bytes are kept for the lookup.
    for (qsizetype i = 0; i < titles.size(); ++i)
        QCOMPARE(view.titles[i], encodeGbk(titles[i]));
    QVERIFY(view.errors.isEmpty());
    QCOMPARE(view.pages, QList<QUrl>{QUrl(Home)});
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
    QTest::newRow("query fails") << noTable << QList<E>{E::QueryFailed};
}

void CatalogueTest::failures()
{
    QFETCH(CatalogueSettings, settings);
    QFETCH(QList<CatalogueError>, errors);

    RecordingView view;
    LoadCatalogue(settings, view);
    QCOMPARE(view.errors, errors);
    QVERIFY(view.titles.isEmpty());
    QVERIFY(view.pages.isEmpty());
}

void CatalogueTest::listingStopsWhenWindowGoes()
{
    RecordingView view;
    qsizetype listedAtClose = -1;
    view.onPump = [&] {
        if (view.titles.isEmpty())
            return true;
        listedAtClose = view.titles.size();
        return false; // the window closes during this turn
    };
    LoadCatalogue(TestDatabase::settings(QStringLiteral("t_many"), Home), view);

    QVERIFY(listedAtClose > 0);
    QVERIFY(listedAtClose < ManyTitles);
    QCOMPARE(view.titles.size(), listedAtClose);
    QCOMPARE(decoded(view.titles.first(2)),
             (QStringList{QStringLiteral("电影1"), QStringLiteral("电影2")}));
    QVERIFY(view.errors.isEmpty());
    QVERIFY(view.pages.isEmpty());
}

void CatalogueTest::lookupDuringListing()
{
    const CatalogueSettings settings = TestDatabase::settings(QStringLiteral("t_many"), Home);
    RecordingView view;
    view.onPump = [&] {
        // The third title is on screen: the user double-clicks it.
        if (view.titles.size() >= 3 && view.played.isEmpty()) {
            view.selected = view.titles[2];
            PlaySelectedMovie(settings, view);
        }
        return true;
    };
    LoadCatalogue(settings, view);

    QCOMPARE(view.played, QStringList{QStringLiteral("u-3")});
    QCOMPARE(view.captions, QStringList{QStringLiteral("Vormila视频播放器 - 电影3")});
    QCOMPARE(view.titles.size(), ManyTitles);
    QCOMPARE(view.titles.last(), encodeGbk(u"电影1000000"));
    QVERIFY(view.errors.isEmpty());
    QCOMPARE(view.pages.size(), 1);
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
    PlaySelectedMovie(TestDatabase::settings(QStringLiteral("t_lookup")), view);

    QVERIFY(view.errors.isEmpty());
    if (address.isNull()) {
        QVERIFY(view.played.isEmpty());
        QVERIFY(view.captions.isEmpty());
        return;
    }
    QCOMPARE(view.played, QStringList{address});
    QCOMPARE(view.captions, QStringList{QStringLiteral("Vormila视频播放器 - ") + name});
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
    PlaySelectedMovie(settings, view);
    QCOMPARE(view.errors, errors);
    QVERIFY(view.played.isEmpty());
    QVERIFY(view.captions.isEmpty());
}

void CatalogueTest::settings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QString>("host");
    QTest::addColumn<int>("port");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("home");

    QTest::newRow("built-in defaults")
        << QString() << QStringList{} << QStringLiteral("127.0.0.1") << 3306
        << QStringLiteral("quondamel583061") << QStringLiteral("http://www.vormila.com/");
    QTest::newRow("file overrides defaults")
        << QStringLiteral("[catalogue]\nhost=db.example\nport=3307\npassword=p1\nhome_url=\n")
        << QStringList{} << QStringLiteral("db.example") << 3307 << QStringLiteral("p1")
        << QString();
    QTest::newRow("environment overrides file")
        << QStringLiteral("[catalogue]\nhost=db.example\nport=3307\npassword=p1\n")
        << QStringList{QStringLiteral("VORMILA_DB_HOST=10.1.1.1"),
                       QStringLiteral("VORMILA_DB_PORT=4000"),
                       QStringLiteral("VORMILA_DB_PASSWORD=p2"),
                       QStringLiteral("VORMILA_HOME_URL=")}
        << QStringLiteral("10.1.1.1") << 4000 << QStringLiteral("p2") << QString();
    QTest::newRow("bad port keeps the default")
        << QStringLiteral("[catalogue]\nport=99999\n")
        << QStringList{QStringLiteral("VORMILA_DB_PORT=abc")} << QStringLiteral("127.0.0.1") << 3306
        << QStringLiteral("quondamel583061") << QStringLiteral("http://www.vormila.com/");
}

void CatalogueTest::settings()
{
    QFETCH(QString, file);
    QFETCH(QStringList, environment);
    QFETCH(QString, host);
    QFETCH(int, port);
    QFETCH(QString, password);
    QFETCH(QString, home);

    // Run in a clean environment and config directory, put back afterwards.
    const QByteArrayList names = {"XDG_CONFIG_HOME", "VORMILA_DB_HOST",     "VORMILA_DB_PORT",
                                  "VORMILA_DB_USER", "VORMILA_DB_PASSWORD", "VORMILA_DB_NAME",
                                  "VORMILA_HOME_URL"};
    QHash<QByteArray, QByteArray> saved;
    for (const QByteArray &name : names) {
        if (qEnvironmentVariableIsSet(name.constData()))
            saved.insert(name, qgetenv(name.constData()));
        qunsetenv(name.constData());
    }
    const auto restore = qScopeGuard([&] {
        for (const QByteArray &name : names) {
            if (saved.contains(name))
                qputenv(name.constData(), saved.value(name));
            else
                qunsetenv(name.constData());
        }
    });

    QTemporaryDir config;
    qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
    if (!file.isNull()) {
        QDir(config.path()).mkpath(QStringLiteral("vormila"));
        QFile f(config.filePath(QStringLiteral("vormila/player.conf")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(file.toUtf8());
    }
    for (const QString &assignment : environment) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        qputenv(assignment.left(eq).toUtf8().constData(), assignment.mid(eq + 1).toUtf8());
    }

    const CatalogueSettings s = CatalogueSettings::load();
    QCOMPARE(s.host, host);
    QCOMPARE(int(s.port), port);
    QCOMPARE(s.password, password);
    QCOMPARE(s.homeUrl.toString(), home);
    QCOMPARE(s.user, QStringLiteral("root"));
    QCOMPARE(s.database, QStringLiteral("video"));
}

QTEST_GUILESS_MAIN(CatalogueTest)
#include "tst_catalogue.moc"
