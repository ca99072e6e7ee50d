#include "WindowRaise.h"

#include <QWidget>

void prepareWindowRaise()
{
    // A later start's activation token reaches Qt's Wayland shell through the environment
    // (see raiseWindow). The variable is made to exist now, before any thread that may
    // read the environment runs, so that giving it a value later replaces a value in
    // place instead of growing the environment under a reader.
    if (!qEnvironmentVariableIsSet("XDG_ACTIVATION_TOKEN"))
        qputenv("XDG_ACTIVATION_TOKEN", QByteArray());
}

QByteArray raiseTokenForHandOver()
{
    return qgetenv("XDG_ACTIVATION_TOKEN");
}

void raiseWindow(QWidget &window, const QString &activationToken)
{
    // Qt's Wayland shell takes the token from here when asked to activate the window,
    // and clears it once used; X11 never reads it.
    if (!activationToken.isEmpty())
        qputenv("XDG_ACTIVATION_TOKEN", activationToken.toLatin1());
    // Only the minimized flag goes: showNormal() would also drop full screen.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
