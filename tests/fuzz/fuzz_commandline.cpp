// The command line: random argument vectors, each answered with one outcome that main()
// can act on. Input: the arguments after the program's name, separated by NUL bytes.

#include "CommandLine.h"
#include "FuzzInput.h"

#include <QFileInfo>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    QStringList arguments{QStringLiteral("vormila-player")};
    if (size > 0)
        for (const QByteArray &part : partsOf(data, size))
            arguments.append(QString::fromUtf8(part));
    const CommandLine parsed = CommandLine::parse(arguments);
    switch (parsed.action) {
    case CommandLine::Action::Run:
        // What it runs with is within what the options allow.
        FUZZ_CHECK(!parsed.port || *parsed.port >= 1);
        if (parsed.host) {
            FUZZ_CHECK(!parsed.host->isEmpty());
            for (const QString &host : parsed.host->split(QLatin1Char(',')))
                FUZZ_CHECK(!host.isEmpty() && !host.contains(QLatin1Char(' ')));
        }
        FUZZ_CHECK(parsed.configFile.isEmpty() || QFileInfo(parsed.configFile).isFile());
        break;
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        FUZZ_CHECK(!parsed.text.isEmpty() && parsed.text.endsWith(QLatin1Char('\n')));
        break;
    case CommandLine::Action::Fail:
        // One line for standard error, naming the program, and exit status 2.
        FUZZ_CHECK(parsed.text.startsWith(QLatin1String("vormila-player: ")));
        FUZZ_CHECK(!parsed.text.contains(QLatin1Char('\n')));
        break;
    default:
        finding("an outcome main() does not know");
    }
    return 0;
}
