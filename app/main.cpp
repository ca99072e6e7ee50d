#include "Catalogue.h"
#include "MainWindow.h"

#include <QApplication>
#include <QTimer>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Vormila"));
    QApplication::setDesktopFileName(QStringLiteral("vormila-player"));

    {
        MainWindow window(CatalogueSettings::load());
        window.show();
        // Start-up work runs from the event loop, so the window is on screen and can
        // be closed while the catalogue is still being listed.
        QTimer::singleShot(0, &window, &MainWindow::onWindowCreated);
        app.exec();
    }
    // The window's catalogue work was cancelled with it: give reads that were woken a
    // moment to close their connections. A connect still in progress is not waited for.
    Catalogue::waitForWorkers(500);
    return 0;
}
