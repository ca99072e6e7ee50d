#include "WindowRaise.h"

#include <QWidget>

void raiseWindow(QWidget &window)
{
    // Only the minimized flag goes: showNormal() would also drop full screen.
    window.setWindowState((window.windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    window.show();
    window.raise();
    window.activateWindow();
}
