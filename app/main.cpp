#include "Catalogue.h"
#include "CommandLine.h"
#include "FilePrivacy.h"
#include "InstanceChannel.h"
#include "MainWindow.h"
#include "PlayerEngine.h"
#include "Product.h"
#include "SingleInstance.h"
#include "WindowRaise.h"

#include <QApplication>
#include <QFile>
#include <cstdio>
#include <cstdlib>

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    // Before the application object, which needs a display: --help, --version and a bad
    // option are answered from a plain terminal too, and no window ever opens for them.
    const CommandLine commandLine = CommandLine::parse(argumentsOf(argc, argv));
    switch (commandLine.action) {
    case CommandLine::Action::Run:
        break;
    case CommandLine::Action::ShowHelp:
    case CommandLine::Action::ShowVersion:
        std::fputs(commandLine.text.toLocal8Bit().constData(), stdout);
        return 0;
    case CommandLine::Action::Fail:
        std::fprintf(stderr, "%s\n", commandLine.text.toLocal8Bit().constData());
        return 2;
    case CommandLine::Action::Remember:
        if (const QString error = commandLine.remember(); !error.isEmpty()) {
            std::fprintf(stderr, "%s\n", error.toLocal8Bit().constData());
            return 1;
        }
        return 0;
    }

    prepareWindowRaise();

    QApplication app(argc, argv);
    // The application object has set the user's locale; no other thread runs yet.
    PlayerEngine::prepareProcess();
    QApplication::setApplicationName(Product::Name);
    QApplication::setApplicationVersion(QStringLiteral(VORMILA_VERSION));
    // The desktop matches the window to its menu entry by this name.
    QApplication::setDesktopFileName(QStringLiteral(VORMILA_APP_ID));

    SingleInstance instance(InstanceChannel::forApp(QStringLiteral(VORMILA_APP_ID)));
    switch (instance.start(commandLine.newWindow)) {
    case SingleInstance::Start::HandedOver:
        return 0;
    case SingleInstance::Start::NoAnswer:
        std::fputs("vormila-player: the running player does not answer; "
                   "--new-window starts another\n",
                   stderr);
        return 1;
    case SingleInstance::Start::Run:
        break;
    }

    // The catalogue's connection is begun now, on a thread of its own: the connect (a
    // TLS handshake that reads the system's CA bundle, 40 ms and more) then runs while
    // the window is made and shown, and the titles come with its first frame or soon
    // after it.
    const Settings settings = commandLine.settings();
    std::shared_ptr<CatalogueConnectionAhead> connection =
        Catalogue::connectAhead(settings.catalogue);
    {
        MainWindow window(settings.catalogue, settings.player);
        QObject::connect(&instance, &SingleInstance::activationRequested, &window,
                         [&window](const QString &token) { raiseWindow(window, token); });
        // The skin and the catalogue's listing start before the window is shown, so a
        // catalogue that answers in time is in the first frame. The titles reach the list
        // from the event loop: the window is on screen and can be closed while they are
        // still coming.
        window.catalogue().takeConnectionAhead(std::move(connection));
        window.onWindowCreated();
        if (!settings.exposedPasswordFile.isEmpty()) {
            const QString &file = settings.exposedPasswordFile;
            std::fprintf(stderr,
                         "vormila-player: %s can be read by other users, so its password is "
                         "not used (%s)\n",
                         QFile::encodeName(file).constData(),
                         FilePrivacy::terminalAdvice(file).toLocal8Bit().constData());
            window.warnExposedPassword(settings.exposedPasswordFile);
        }
        window.show();
        app.exec();
    }
    // A start from now on runs a window of its own instead of asking this one.
    instance.close();
    // The window's catalogue work was cancelled with it: give reads that were woken a
    // moment to close their connections. A connect still in progress cannot be woken,
    // and is not waited for; nor is a preview's engine whose read a server holds up as
    // it closes, on its own thread. The process then ends without running the static
    // destructors and exit handlers (OpenSSL's clean-up among them, the C++ runtime's,
    // the libraries' own) that such a thread might still use once it goes on.
    // Everything of the user's is written by now: the window's destructor waited for
    // the player's memory to reach the disk.
    const bool workersDone = Catalogue::waitForWorkers(500);
    if (!PlayerEngine::waitForPreviews(500) || !workersDone) {
        std::fflush(nullptr);
        std::_Exit(0);
    }
    return 0;
}
