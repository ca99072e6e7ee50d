/*
 * Turns the program's arguments into a CommandLine value, and later applies that value to the
 * settings or to the player's memory. parse() neither prints nor exits: it hands back an action
 * for the caller to carry out, with the text to show if there is one, and an argument it refuses
 * ends it with the result of failure(). The optional fields carry the difference between an option
 * left out and one given from parse() to settings(), which lays the given ones over what it loads.
 * remember() goes through settings() as well, since a title's key depends on the catalogue's
 * character set.
 */
#include "CommandLine.h"

#include "Places.h"
#include "PlayModes.h"
#include "PlayerMemory.h"
#include "Product.h"
#include "Text.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFileInfo>
#include <cmath>

namespace {

// Options that QApplication takes itself, and removes from argv once it is created.
// They are let through to it: a session manager restarts a program with -session.
void addQtOptions(QCommandLineParser &parser)
{
    // These must be declared as taking a value: otherwise the xcb of "-platform xcb" would be left
    // over as a positional argument, which parse() refuses.
    const char *withValue[] = {
        "platform",        "platformpluginpath", "platformtheme", "plugin",
        "qwindowgeometry", "qwindowicon",        "qwindowtitle",  "session",
        "display",         "geometry",           "style",         "stylesheet"};
    const char *flags[] = {"reverse", "nograb", "dograb", "widgetcount"};
    for (const char *name : withValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
    for (const char *name : flags) {
        QCommandLineOption option(QString::fromLatin1(name));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(option);
    }
}

// A host as the client library takes it: a name or address, or a comma-separated list
// of them tried in turn, each perhaps with a port (host:port, [IPv6]:port). Nothing
// here may be empty or hold white space.
bool isHostList(const QString &text)
{
    // split() keeps empty parts, so "a,,b", a trailing comma and an empty text (one empty part)
    // are all refused below. The form of a port is not checked here.
    const QStringList hosts = text.split(QLatin1Char(','));
    return std::all_of(hosts.begin(), hosts.end(), [](const QString &host) {
        return !host.isEmpty() && std::none_of(host.begin(), host.end(), [](QChar c) {
            return c.isSpace() || c.category() == QChar::Other_Control;
        });
    });
}

// The message is one line on standard error, whatever was typed: a control character
// in an argument (a newline, an escape sequence for the terminal) is written as \xNN.
CommandLine failure(const QString &message)
{
    QString line;
    for (const QChar c : message) {
        // Two hexadecimal digits are enough, as the control characters all lie below U+00A0: a
        // newline becomes \x0a, an escape \x1b.
        if (c.category() == QChar::Other_Control)
            line += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            line += c;
    }
    CommandLine result;
    result.action = CommandLine::Action::Fail;
    result.text = Product::ProgramName + QStringLiteral(": ") + line;
    return result;
}

// A mark as --remember writes it: TITLE=SECONDS or TITLE=finished, then /LENGTH if
// known. The title is all before the last '=', so it may hold one.
std::optional<CommandLine::Mark> markOf(const QString &text)
{
    const qsizetype eq = text.lastIndexOf(QLatin1Char('='));
    // Refuses both a text without '=' (-1) and an empty title (0).
    if (eq <= 0)
        return std::nullopt;
    CommandLine::Mark mark;
    mark.title = text.left(eq);
    // Only what follows the last '=' is split, so a title may hold a '/' too: "a/b=c=90/5400"
    // gives the title "a/b=c", the position 90 and the length 5400.
    const QStringList parts = text.mid(eq + 1).split(QLatin1Char('/'));
    if (parts.size() > 2)
        return std::nullopt;
    const auto seconds = [](const QString &number, double &value) {
        bool ok = false;
        value = number.toDouble(&ok);
        return ok && std::isfinite(value) && value > 0;
    };
    // Without a '/' the length stays 0, not known; a '/' with nothing valid after it is an error,
    // not an unknown length.
    if (parts.size() == 2 && !seconds(parts.at(1), mark.length))
        return std::nullopt;
    // "finished/5400" gives position 0 and length 5400; "finished" alone leaves the length at 0
    // and is refused.
    if (parts.at(0) == QLatin1String("finished")) {
        mark.finished = true;
        // A title watched to its end is known by its length.
        return mark.length > 0 ? std::optional(mark) : std::nullopt;
    }
    if (!seconds(parts.at(0), mark.position))
        return std::nullopt;
    return mark;
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Qt's own options are single words after one dash (-platform xcb).
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(
        QStringLiteral("Browse and watch a film catalogue.\n\n"
                       "The options override the VORMILA_* environment variables, which "
                       "override the settings file (%1). The password comes from the file or "
                       "from VORMILA_DB_PASSWORD: a command line is visible to every user.")
            .arg(Places::settingsFileHint()));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    const QCommandLineOption host(
        QStringLiteral("host"),
        QStringLiteral("The catalogue's server: a host name or address, or a comma-separated "
                       "list tried in turn (host:port and [IPv6]:port name a port)."),
        QStringLiteral("host"));
    const QCommandLineOption port(QStringLiteral("port"),
                                  QStringLiteral("The server's TCP port, 1 to 65535."),
                                  QStringLiteral("port"));
    const QCommandLineOption user(QStringLiteral("user"),
                                  QStringLiteral("The account to log in with."),
                                  QStringLiteral("name"));
    const QCommandLineOption database(QStringLiteral("database"),
                                      QStringLiteral("The database that holds the titles."),
                                      QStringLiteral("name"));
    const QCommandLineOption config(
        QStringLiteral("config"),
        QStringLiteral("Read the settings from <file> instead of the default file."),
        QStringLiteral("file"));
    const QCommandLineOption newWindow(
        QStringLiteral("new-window"),
        QStringLiteral("Open a window of its own even when the player is already running."));
    const QCommandLineOption remember(
        QStringLiteral("remember"),
        QStringLiteral("Remember how far <title> was watched, for the next start, and exit: "
                       "<title>=<seconds> (in progress) or <title>=finished, each perhaps with "
                       "/<length> in seconds (a finished title needs it). Given again for "
                       "more titles, the last the most recently played."),
        QStringLiteral("title=seconds"));
    // The names in PlayModes, joined once for both the option's help and the error about an
    // unknown mode, so that the two cannot differ.
    QString modes;
    for (const PlayModeEntry &entry : PlayModes)
        modes += (modes.isEmpty() ? QString() : QStringLiteral(", ")) + QLatin1String(entry.stored);
    const QCommandLineOption rememberMode(
        QStringLiteral("remember-play-mode"),
        QStringLiteral("Remember <mode> as the play mode, for the next start, and exit: one of ") +
            modes + QLatin1Char('.'),
        QStringLiteral("mode"));
    parser.addOptions({host, port, user, database, config, newWindow, remember, rememberMode});
    addQtOptions(parser);

    // parse() and not process(), which would print and exit by itself. An unknown option fails
    // here even beside --help, while a bad value such as "--port 0" does not: values are looked at
    // only after --help and --version.
    if (!parser.parse(arguments)) {
        // Qt's sentence loses its full stop so that the hint can follow on the same line: "Unknown
        // option 'x'; see --help".
        QString error = parser.errorText();
        if (error.endsWith(QLatin1Char('.')))
            error.chop(1);
        return failure(error + QStringLiteral("; see --help"));
    }
    // QCommandLineParser adds --help-all, for Qt's own options too; they are not listed
    // here, the help is the same.
    if (parser.isSet(help) || parser.isSet(QStringLiteral("help-all"))) {
        // With no application object to ask for its arguments, helpText() leaves the placeholder
        // <executable_name> in the usage line.
        CommandLine result;
        result.action = Action::ShowHelp;
        // The usage line names the program as it was started.
        result.text =
            parser.helpText().replace(QStringLiteral("<executable_name>"), Product::ProgramName);
        return result;
    }
    if (parser.isSet(version)) {
        CommandLine result;
        result.action = Action::ShowVersion;
        result.text = Product::ProgramName + QStringLiteral(" " VORMILA_VERSION "\n");
        return result;
    }
    if (!parser.positionalArguments().isEmpty())
        return failure(QStringLiteral("unexpected argument '%1'; see --help")
                           .arg(parser.positionalArguments().constFirst()));

    // The action stays Run unless something is to be remembered. A failure further down returns a
    // new object, with none of the values gathered so far.
    CommandLine result;
    result.newWindow = parser.isSet(newWindow);
    if (parser.isSet(host)) {
        const QString value = parser.value(host);
        if (!isHostList(value))
            return failure(QStringLiteral("--host: '%1' is not a host name, an address or a "
                                          "comma-separated list of them")
                               .arg(value));
        result.host = value;
    }
    if (parser.isSet(port)) {
        const QString value = parser.value(port);
        bool ok = false;
        // Narrowed to 16 bits only after the range check: 70000 is a valid uint and would
        // otherwise become port 4464.
        const uint number = value.toUInt(&ok, 10);
        if (!ok || number < 1 || number > 65535)
            return failure(
                QStringLiteral("--port: '%1' is not a port number (1 to 65535)").arg(value));
        result.port = static_cast<quint16>(number);
    }
    // An empty value still counts as given: --user '' replaces the user from the file or the
    // environment with an empty one. The same holds for --database.
    if (parser.isSet(user))
        result.user = parser.value(user);
    if (parser.isSet(database))
        result.database = parser.value(database);
    if (parser.isSet(config)) {
        // Checked now, so that a mistyped path is an error on the command line. An empty path is
        // no file either, so an empty configFile can only mean that --config was not given.
        const QFileInfo file(parser.value(config));
        if (!file.isFile() || !file.isReadable())
            return failure(QStringLiteral("--config: cannot read '%1'").arg(parser.value(config)));
        // A relative path stays relative: a change of working directory before settings() is
        // called would make it name another file.
        result.configFile = file.filePath();
    }
    // One malformed mark refuses the whole command line. Nothing has been written by then, as only
    // remember() writes.
    for (const QString &value : parser.values(remember)) {
        const std::optional<Mark> mark = markOf(value);
        if (!mark)
            return failure(QStringLiteral("--remember: '%1' is not <title>=<seconds> or "
                                          "<title>=finished/<length>")
                               .arg(value));
        result.marks.append(*mark);
    }
    if (parser.isSet(rememberMode)) {
        const QString value = parser.value(rememberMode);
        // The value and the list go in with a single arg() call: with two, a "%2" typed in the
        // value would be taken for the list's place.
        if (!playModeNamed(value))
            return failure(
                QStringLiteral("--remember-play-mode: '%1' is not one of %2").arg(value, modes));
        result.playMode = value;
    }
    if (!result.marks.isEmpty() || result.playMode)
        result.action = Action::Remember;
    return result;
}

Settings CommandLine::settings() const
{
    // Loaded anew at each call; nothing is kept in the CommandLine.
    Settings settings =
        Settings::load(configFile.isEmpty() ? Settings::configFilePath() : configFile);
    CatalogueSettings &s = settings.catalogue;
    if (host)
        s.host = *host;
    if (port)
        s.port = *port;
    if (user)
        s.user = *user;
    if (database)
        s.database = *database;
    return settings;
}

QString CommandLine::remember() const
{
    // The marks must be made with the settings the player will run with: under another character
    // set, a title beyond ASCII may encode to other bytes, and so to another key.
    const Charset charset = settings().catalogue.charset;
    PlayerMemory memory;
    for (const Mark &mark : marks) {
        const QByteArray key = PlayerMemory::keyOf(encodeText(mark.title, charset));
        if (mark.finished)
            memory.setFinished(key, mark.length);
        else
            memory.setPosition(key, mark.position, mark.length);
    }
    if (playMode)
        memory.setPlayMode(*playMode);
    // One write carries all the marks and the mode, after the last of them is set.
    if (!PlayerMemory::writeFile(memory.path(), memory.takeForSaving()))
        return Product::ProgramName +
               QStringLiteral(": cannot write '%1'").arg(QDir::toNativeSeparators(memory.path()));
    return {};
}
