#include "WindowRaise.h"

#include <QWidget>
#include <windows.h>

void prepareWindowRaise() {}

QByteArray raiseTokenForHandOver()
{
    // Windows lets a window come to the front only from the process the user last
    // gave input to: this later start, which the user has just started. It passes that
    // right on before it asks, so that the running player may take the front (Qt's
    // activation calls SetForegroundWindow). The right lasts until the user's next input.
    AllowSetForegroundWindow(ASFW_ANY);
    return {};
}

void raiseWindow(QWidget &window, const QString &)
{
    // Only the minimized flag goes: showNormal() would also drop full screen.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
