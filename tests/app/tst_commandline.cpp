// The command line: what the real program answers to it, and how its options stack up
// with the environment and the settings file.

#include "CommandLine.h"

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
                                            "--database <name>.*--config <file>.*--new-window.*");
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
    QTest::newRow("argument") << QStringList{QStringLiteral("film.mp4")} << 2
                              << error("unexpected argument 'film.mp4'; see --help");
    QTest::newRow("config file missing")
        << QStringList{QStringLiteral("--config"), QStringLiteral("/nonexistent/player.conf")} << 2
        << error("--config: cannot read '/nonexistent/player.conf'");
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
    QCOMPARE(valueOf(commandLine.settings(), setting), expected);
}

QTEST_GUILESS_MAIN(CommandLineTest)
#include "tst_commandline.moc"
