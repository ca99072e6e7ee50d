// The command line and the settings: what the real program answers to its options, how
// the options, the environment, the settings file and the defaults stack up, and the
// marks it leaves in the player's memory for the next start.

#include "CommandLine.h"
#include "PlayerMemory.h"

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The settings the options name, and the variables that stand below them.
const std::pair<const char *, const char *> Variables[] = {
    {"host", "VORMILA_DB_HOST"},
    {"port", "VORMILA_DB_PORT"},
    {"user", "VORMILA_DB_USER"},
    {"database", "VORMILA_DB_NAME"},
};

QString valueOf(const CatalogueSettings &s, const QString &setting)
{
    if (setting == QLatin1String("host"))
        return s.host;
    if (setting == QLatin1String("port"))
        return QString::number(s.port);
    if (setting == QLatin1String("user"))
        return s.user;
    return s.database;
}

// Every setting as key=value, in one list that a failure shows whole.
QStringList describe(const Settings &settings)
{
    const CatalogueSettings &s = settings.catalogue;
    static const char *const tls[] = {"off", "preferred", "required", "verify"};
    return {
        QStringLiteral("host=") + s.host,
        QStringLiteral("port=%1").arg(s.port),
        QStringLiteral("user=") + s.user,
        QStringLiteral("password=") + s.password,
        QStringLiteral("database=") + s.database,
        QStringLiteral("home_url=") + s.homeUrl.toString(),
        QStringLiteral("connect_timeout=%1").arg(s.connectTimeout),
        QStringLiteral("read_timeout=%1").arg(s.readTimeout),
        QStringLiteral("tls=") + QLatin1String(tls[static_cast<int>(s.tls)]),
        QStringLiteral("tls_ca=") + s.tlsCa,
        QStringLiteral("charset=") +
            QLatin1String(s.charset == Charset::Utf8mb4 ? "utf8mb4" : "gbk"),
        QStringLiteral("max_titles=%1").arg(s.maxTitles),
        QStringLiteral("max_bitrate=%1").arg(settings.player.maxBitrate),
        QStringLiteral("hwdec=") + settings.player.engine.hwdec,
        QStringLiteral("network_timeout=%1").arg(settings.player.engine.networkTimeout),
    };
}

// The built-in settings with some of them changed.
QStringList defaultsWith(const QStringList &changes)
{
    QStringList all = describe(Settings());
    for (const QString &change : changes) {
        const QString key = change.section(QLatin1Char('='), 0, 0) + QLatin1Char('=');
        for (QString &entry : all)
            if (entry.startsWith(key))
                entry = change;
    }
    return all;
}

} // namespace

class CommandLineTest : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void init();
    void answers_data();
    void answers();
    void precedence_data();
    void precedence();
    void settings_data();
    void settings();
    void remember_data();
    void remember();
};

void CommandLineTest::init()
{
    for (const auto &[setting, variable] : Variables)
        qunsetenv(variable);
}

// The real program, with no display to open a window on: one that tried to would end
// in Qt's "could not connect to display". So a clean exit here opened no window.
void CommandLineTest::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    // -1: it went on to open its window.
    QTest::addColumn<int>("status");
    // The whole of standard output (status 0) or the one line on standard error (2).
    QTest::addColumn<QString>("output");

    const auto error = [](const char *pattern) {
        return QStringLiteral("vormila-player: ") + QString::fromUtf8(pattern);
    };
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("(?s)(?!.*--password)Usage: vormila-player .*"
                                            "--host <host>.*--port <port>.*--user <name>.*"
                                            "--database <name>.*--config <file>.*--new-window.*"
                                            "--remember <title=seconds>.*"
                                            "--remember-play-mode <mode>.*repeat-list.*");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("vormila-player " VORMILA_VERSION "\n");
    QTest::newRow("port 0") << QStringList{QStringLiteral("--port"), QStringLiteral("0")} << 2
                            << error("--port: '0' is not a port number .*");
    QTest::newRow("port 70000") << QStringList{QStringLiteral("--port=70000")} << 2
                                << error("--port: '70000' is not a port number .*");
    QTest::newRow("port not a number")
        << QStringList{QStringLiteral("--port"), QStringLiteral("3306x")} << 2
        << error("--port: '3306x' is not a port number .*");
    QTest::newRow("host with spaces")
        << QStringList{QStringLiteral("--host"), QStringLiteral("db one.example")} << 2
        << error("--host: 'db one.example' is not a host name.*");
    QTest::newRow("empty host in a list")
        << QStringList{QStringLiteral("--host"), QStringLiteral("a.example,,b.example")} << 2
        << error("--host: 'a.example,,b.example' is not a host name.*");
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--bogus")} << 2
                                    << error("Unknown option 'bogus'; see --help");
    QTest::newRow("no password option")
        << QStringList{QStringLiteral("--password"), QStringLiteral("secret")} << 2
        << error("Unknown option 'password'; see --help");
    // Whatever is typed, the complaint is one line.
    QTest::newRow("a newline in an option") << QStringList{QStringLiteral("--h\nx")} << 2
                                            << error("Unknown option 'h\\\\x0ax'; see --help");
    QTest::newRow("argument") << QStringList{QStringLiteral("film.mp4")} << 2
                              << error("unexpected argument 'film.mp4'; see --help");
    QTest::newRow("config file missing")
        << QStringList{QStringLiteral("--config"), QStringLiteral("/nonexistent/player.conf")} << 2
        << error("--config: cannot read '/nonexistent/player.conf'");
    QTest::newRow("a mark without its seconds")
        << QStringList{QStringLiteral("--remember"), QStringLiteral("Alien")} << 2
        << error("--remember: 'Alien' is not <title>=<seconds> or <title>=finished/<length>");
    QTest::newRow("finished, its length not known")
        << QStringList{QStringLiteral("--remember=Alien=finished")} << 2
        << error("--remember: 'Alien=finished' is not .*");
    QTest::newRow("no time at all")
        << QStringList{QStringLiteral("--remember"), QStringLiteral("Alien=0/90")} << 2
        << error("--remember: 'Alien=0/90' is not .*");
    QTest::newRow("not a play mode")
        << QStringList{QStringLiteral("--remember-play-mode"), QStringLiteral("loop")} << 2
        << error("--remember-play-mode: 'loop' is not one of stop, next, repeat-one, "
                 "repeat-list, shuffle");
    QTest::newRow("good options go on to the window")
        << QStringList{QStringLiteral("--host"),
                       QStringLiteral("a.example,[2001:db8::1]:3307"),
                       QStringLiteral("--port"),
                       QStringLiteral("65535"),
                       QStringLiteral("--user"),
                       QStringLiteral("viewer"),
                       QStringLiteral("--database"),
                       QStringLiteral("video"),
                       QStringLiteral("--new-window")}
        << -1 << QString();
}

void CommandLineTest::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, output);

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VORMILA_PLAYER_BINARY), arguments);
    // A hang guard only.
    QVERIFY(program.waitForFinished(60000));
    const QString out = QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());

    if (status < 0) {
        QVERIFY2(err.contains(QLatin1String("could not connect to display")), qPrintable(err));
        return;
    }
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), status);
    const QRegularExpression expected(QRegularExpression::anchoredPattern(output));
    if (status == 0) {
        QVERIFY2(expected.match(out).hasMatch(), qPrintable(out));
        QCOMPARE(err, QString());
    } else {
        QCOMPARE(out, QString());
        QVERIFY2(err.endsWith(QLatin1Char('\n')) && err.count(QLatin1Char('\n')) == 1,
                 qPrintable(err));
        QVERIFY2(expected.match(err.chopped(1)).hasMatch(), qPrintable(err));
    }
}

// Each layer overrides the one below: option over environment over file over default.
void CommandLineTest::precedence_data()
{
    QTest::addColumn<QString>("setting");
    // Empty: that layer does not set it.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("env");
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("expected");

    const auto row = [](const char *name, const char *setting, const char *file, const char *env,
                        const char *option, const char *expected) {
        QTest::newRow(name) << QString::fromUtf8(setting) << QString::fromUtf8(file)
                            << QString::fromUtf8(env) << QString::fromUtf8(option)
                            << QString::fromUtf8(expected);
    };
    row("host: built in", "host", "", "", "", "127.0.0.1");
    row("host: file", "host", "file.example", "", "", "file.example");
    row("host: env over file", "host", "file.example", "env.example", "", "env.example");
    row("host: option over env", "host", "file.example", "env.example", "opt.example",
        "opt.example");
    row("host: option over file", "host", "file.example", "", "opt.example", "opt.example");
    row("port: env over file", "port", "3307", "3308", "", "3308");
    row("port: option over env", "port", "3307", "3308", "3309", "3309");
    row("user: env over file", "user", "file_user", "env_user", "", "env_user");
    row("user: option over env", "user", "file_user", "env_user", "opt_user", "opt_user");
    row("database: env over file", "database", "file_db", "env_db", "", "env_db");
    row("database: option over env", "database", "file_db", "env_db", "opt_db", "opt_db");
}

void CommandLineTest::precedence()
{
    QFETCH(QString, setting);
    QFETCH(QString, file);
    QFETCH(QString, env);
    QFETCH(QString, option);
    QFETCH(QString, expected);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString config = dir.filePath(QStringLiteral("player.conf"));
    QFile ini(config);
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write("[catalogue]\n");
    if (!file.isEmpty())
        ini.write((setting + QLatin1Char('=') + file + QLatin1Char('\n')).toUtf8());
    ini.close();
    for (const auto &[name, variable] : Variables)
        if (!env.isEmpty() && setting == QLatin1String(name))
            qputenv(variable, env.toUtf8());

    QStringList arguments{QStringLiteral("vormila-player"), QStringLiteral("--config"), config};
    if (!option.isEmpty())
        arguments << QStringLiteral("--") + setting << option;
    const CommandLine commandLine = CommandLine::parse(arguments);
    QCOMPARE(commandLine.action, CommandLine::Action::Run);
    QCOMPARE(valueOf(commandLine.settings().catalogue, setting), expected);
}

void CommandLineTest::settings_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QStringList>("environment"); // NAME=value
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("built-in defaults")
        << QString() << QStringList{}
        << QStringList{QStringLiteral("host=127.0.0.1"),
                       QStringLiteral("port=3306"),
                       QStringLiteral("user=root"),
                       QStringLiteral("password=quondamel583061"),
                       QStringLiteral("database=video"),
                       QStringLiteral("home_url=http://www.vormila.com/"),
                       QStringLiteral("connect_timeout=5"),
                       QStringLiteral("read_timeout=30"),
                       QStringLiteral("tls=preferred"),
                       QStringLiteral("tls_ca="),
                       QStringLiteral("charset=gbk"),
                       QStringLiteral("max_titles=10000000"),
                       QStringLiteral("max_bitrate=0"),
                       QStringLiteral("hwdec=auto-safe"),
                       QStringLiteral("network_timeout=20")};
    const QString file = QStringLiteral(
        "[catalogue]\nhost=db.example,db2.example:3310\nport=3307\nuser=viewer\npassword=p1\n"
        "database=films\nhome_url=\nconnect_timeout=2\nread_timeout=9\ntls=verify\n"
        "tls_ca=/etc/"
        "ca.pem\ncharset=utf8mb4\nmax_titles=5000\n[player]\nmax_bitrate=800000\nhwdec=vaapi-copy\n"
        "network_timeout=8\n");
    const QStringList fromFile = {
        QStringLiteral("host=db.example,db2.example:3310"),
        QStringLiteral("port=3307"),
        QStringLiteral("user=viewer"),
        QStringLiteral("password=p1"),
        QStringLiteral("database=films"),
        QStringLiteral("home_url="),
        QStringLiteral("connect_timeout=2"),
        QStringLiteral("read_timeout=9"),
        QStringLiteral("tls=verify"),
        QStringLiteral("tls_ca=/etc/ca.pem"),
        QStringLiteral("charset=utf8mb4"),
        QStringLiteral("max_titles=5000"),
        QStringLiteral("max_bitrate=800000"),
        QStringLiteral("hwdec=vaapi-copy"),
        QStringLiteral("network_timeout=8"),
    };
    QTest::newRow("file overrides defaults") << file << QStringList{} << fromFile;
    QTest::newRow("environment overrides file")
        << file
        << QStringList{QStringLiteral("VORMILA_DB_HOST=10.1.1.1"),
                       QStringLiteral("VORMILA_DB_PORT=4000"),
                       QStringLiteral("VORMILA_DB_USER=guest"),
                       QStringLiteral("VORMILA_DB_PASSWORD=p2"),
                       QStringLiteral("VORMILA_DB_NAME=archive"),
                       QStringLiteral("VORMILA_HOME_URL=http://example.com/"),
                       QStringLiteral("VORMILA_DB_CONNECT_TIMEOUT=3"),
                       QStringLiteral("VORMILA_DB_READ_TIMEOUT=4"),
                       QStringLiteral("VORMILA_DB_TLS=Off"),
                       QStringLiteral("VORMILA_DB_TLS_CA=/tmp/ca.pem"),
                       QStringLiteral("VORMILA_DB_CHARSET=GBK"),
                       QStringLiteral("VORMILA_DB_MAX_TITLES=70000"),
                       QStringLiteral("VORMILA_MAX_BITRATE=0"),
                       QStringLiteral("VORMILA_HWDEC=no"),
                       QStringLiteral("VORMILA_NETWORK_TIMEOUT=60")}
        << QStringList{
               QStringLiteral("host=10.1.1.1"),     QStringLiteral("port=4000"),
               QStringLiteral("user=guest"),        QStringLiteral("password=p2"),
               QStringLiteral("database=archive"),  QStringLiteral("home_url=http://example.com/"),
               QStringLiteral("connect_timeout=3"), QStringLiteral("read_timeout=4"),
               QStringLiteral("tls=off"),           QStringLiteral("tls_ca=/tmp/ca.pem"),
               QStringLiteral("charset=gbk"),       QStringLiteral("max_titles=70000"),
               QStringLiteral("max_bitrate=0"),     QStringLiteral("hwdec=no"),
               QStringLiteral("network_timeout=60")};
    QTest::newRow("bad values in the environment keep the file's")
        << file << QStringList{QStringLiteral("VORMILA_DB_PORT=abc"),
                               QStringLiteral("VORMILA_DB_CONNECT_TIMEOUT=0"),
                               QStringLiteral("VORMILA_DB_READ_TIMEOUT=-1"),
                               QStringLiteral("VORMILA_DB_TLS=sometimes"),
                               QStringLiteral("VORMILA_DB_CHARSET=latin1"),
                               QStringLiteral("VORMILA_DB_MAX_TITLES=0"),
                               QStringLiteral("VORMILA_MAX_BITRATE=2M"),
                               QStringLiteral("VORMILA_HWDEC=bogus"),
                               QStringLiteral("VORMILA_NETWORK_TIMEOUT=0")}
        << fromFile;
    QTest::newRow("bad values in the file keep the defaults")
        << QStringLiteral("[catalogue]\nport=99999\nconnect_timeout=soon\ntls=maybe\n"
                          "charset=utf8\n[player]\nmax_bitrate=5000000000\nhwdec=gpu\n"
                          "network_timeout=forever\n")
        << QStringList{} << defaultsWith({});
    // A password in a file others can read is no secret: it is not used.
    QTest::newRow("a password in a file others can read")
        << QStringLiteral("# 0644\n[catalogue]\nuser=viewer\npassword=p1\n") << QStringList{}
        << defaultsWith({QStringLiteral("user=viewer")});
    QTest::newRow("... the environment's is used")
        << QStringLiteral("# 0644\n[catalogue]\npassword=p1\n")
        << QStringList{QStringLiteral("VORMILA_DB_PASSWORD=p2")}
        << defaultsWith({QStringLiteral("password=p2")});
    QTest::newRow("a file others can read, without a password")
        << QStringLiteral("# 0644\n[catalogue]\nuser=viewer\n") << QStringList{}
        << defaultsWith({QStringLiteral("user=viewer")});
    QTest::newRow("empty home page in the environment")
        << QString() << QStringList{QStringLiteral("VORMILA_HOME_URL=")}
        << defaultsWith({QStringLiteral("home_url=")});
}

void CommandLineTest::settings()
{
    QFETCH(QString, file);
    QFETCH(QStringList, environment);
    QFETCH(QStringList, expected);

    // Run in a clean environment and config directory, put back afterwards.
    const QByteArrayList names = {"XDG_CONFIG_HOME",         "VORMILA_DB_HOST",
                                  "VORMILA_DB_PORT",         "VORMILA_DB_USER",
                                  "VORMILA_DB_PASSWORD",     "VORMILA_DB_NAME",
                                  "VORMILA_HOME_URL",        "VORMILA_DB_CONNECT_TIMEOUT",
                                  "VORMILA_DB_READ_TIMEOUT", "VORMILA_DB_TLS",
                                  "VORMILA_DB_TLS_CA",       "VORMILA_MAX_BITRATE",
                                  "VORMILA_DB_CHARSET",      "VORMILA_HWDEC",
                                  "VORMILA_NETWORK_TIMEOUT", "VORMILA_DB_MAX_TITLES"};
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
        // The owner's alone, as the README says to install it, unless the row says.
        QVERIFY(f.setPermissions(file.startsWith(QLatin1String("# 0644"))
                                     ? QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                           QFile::ReadOther
                                     : QFile::ReadOwner | QFile::WriteOwner));
    }
    for (const QString &assignment : environment) {
        const qsizetype eq = assignment.indexOf(QLatin1Char('='));
        qputenv(assignment.left(eq).toUtf8().constData(), assignment.mid(eq + 1).toUtf8());
    }

    const Settings loaded = Settings::load();
    QCOMPARE(describe(loaded), expected);
    QCOMPARE(loaded.exposedPasswordFile.isEmpty(), !(file.startsWith(QLatin1String("# 0644")) &&
                                                     file.contains(QLatin1String("password"))));
}

// The real program's --remember, read back as the player reads its memory: each title
// known by the bytes the catalogue sends for it, in the order of the options.
void CommandLineTest::remember_data()
{
    QTest::addColumn<QString>("charset");   // VORMILA_DB_CHARSET; empty: the default, GBK
    QTest::addColumn<QByteArray>("before"); // the memory file already there; empty: none
    QTest::addColumn<QStringList>("arguments");
    // The titles as the catalogue sends them, the most recently played first, and what
    // is kept of each: SECONDS/LENGTH, finished/LENGTH, or "-" for nothing.
    QTest::addColumn<QByteArrayList>("titles");
    QTest::addColumn<QStringList>("marks");
    QTest::addColumn<QString>("playMode");

    const QByteArray havocGbk("\xb4\xf3\xc4\xd6\xcc\xec\xb9\xac"); // 大闹天宫
    const QByteArray havocUtf8 = QStringLiteral("大闹天宫").toUtf8();
    QTest::newRow("in progress and finished, in GBK")
        << QString() << QByteArray()
        << QStringList{QStringLiteral("--remember"), QStringLiteral("大闹天宫=finished/6"),
                       QStringLiteral("--remember"), QStringLiteral("Tom's Holiday=2.8/7")}
        << QByteArrayList{"Tom's Holiday", havocGbk, havocUtf8}
        << QStringList{QStringLiteral("2.8/7"), QStringLiteral("finished/6"), QStringLiteral("-")}
        << QString();
    QTest::newRow("in UTF-8, the length not known")
        << QStringLiteral("utf8mb4") << QByteArray()
        << QStringList{QStringLiteral("--remember"), QStringLiteral("大闹天宫=600")}
        << QByteArrayList{havocUtf8, havocGbk}
        << QStringList{QStringLiteral("600/0"), QStringLiteral("-")} << QString();
    QTest::newRow("the last given is the most recently played")
        << QString() << QByteArray()
        << QStringList{QStringLiteral("--remember=Alien=60/6000"),
                       QStringLiteral("--remember=Heat=30/9000"),
                       QStringLiteral("--remember=a=b=5")}
        << QByteArrayList{"a=b", "Heat", "Alien"}
        << QStringList{QStringLiteral("5/0"), QStringLiteral("30/9000"), QStringLiteral("60/6000")}
        << QString();
    QTest::newRow("added to what was remembered, the play mode kept")
        << QString()
        << QByteArray(R"({"version": 2, "playMode": "shuffle", "titles": [{"key": ")" +
                      PlayerMemory::keyOf("Alien") +
                      R"(", "position": 60, "length": 6000, "played": 1000}]})")
        << QStringList{QStringLiteral("--remember=Heat=finished/9000")}
        << QByteArrayList{"Heat", "Alien"}
        << QStringList{QStringLiteral("finished/9000"), QStringLiteral("60/6000")}
        << QStringLiteral("shuffle");
    QTest::newRow("the play mode alone")
        << QString() << QByteArray()
        << QStringList{QStringLiteral("--remember-play-mode"), QStringLiteral("next")}
        << QByteArrayList{} << QStringList{} << QStringLiteral("next");
}

void CommandLineTest::remember()
{
    QFETCH(QString, charset);
    QFETCH(QByteArray, before);
    QFETCH(QStringList, arguments);
    QFETCH(QByteArrayList, titles);
    QFETCH(QStringList, marks);
    QFETCH(QString, playMode);

    QTemporaryDir state;
    QVERIFY(state.isValid());
    const QString path = state.filePath(QStringLiteral("vormila/state.json"));
    if (!before.isEmpty()) {
        QVERIFY(QDir(state.path()).mkpath(QStringLiteral("vormila")));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(before);
    }
    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // No display: a program that went on to its window would fail.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.insert(QStringLiteral("XDG_STATE_HOME"), state.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), state.filePath(QStringLiteral("config")));
    env.remove(QStringLiteral("VORMILA_DB_CHARSET"));
    if (!charset.isEmpty())
        env.insert(QStringLiteral("VORMILA_DB_CHARSET"), charset);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(VORMILA_PLAYER_BINARY), arguments);
    // A hang guard only.
    QVERIFY(program.waitForFinished(60000));
    QCOMPARE(program.readAllStandardError(), QByteArray());
    QCOMPARE(program.exitCode(), 0);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The user's alone, as the player keeps it.
    QCOMPARE(file.permissions() & (QFile::ReadGroup | QFile::ReadOther), QFile::Permissions());
    PlayerMemory memory(state.filePath(QStringLiteral("none.json")));
    memory.load(file.readAll());
    QStringList kept;
    QByteArrayList inProgress;
    for (const QByteArray &title : titles) {
        const PlayerMemory::Title mark = memory.title(PlayerMemory::keyOf(title));
        if (mark.key.isEmpty())
            kept << QStringLiteral("-");
        else if (mark.finished)
            kept << QStringLiteral("finished/%1").arg(mark.length);
        else
            kept << QStringLiteral("%1/%2").arg(mark.position).arg(mark.length);
        if (mark.position > 0)
            inProgress.append(mark.key);
    }
    QCOMPARE(kept, marks);
    const std::vector<QByteArray> order = memory.inProgress();
    QCOMPARE(QByteArrayList(order.cbegin(), order.cend()), inProgress);
    QCOMPARE(memory.playMode(), playMode);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
