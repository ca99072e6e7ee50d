#include "WindowRaise.h"

#include <QWidget>

void raiseWindow(QWidget &window, const QString &activationToken)
{
    // Qt's Wayland shell takes the token from here when asked to activate the window,
    // and clears it once used; other platforms never read it.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    // Only the minimized flag goes: showNormal() would also drop full screen.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
