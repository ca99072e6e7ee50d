#pragma once

#include <QString>

class QWidget;

// Brings the window back from the taskbar, in front, with the focus, as a later start
// of the program and the desktop's media controls ask. Full screen stays full screen.
// On Wayland the compositor decides: it lets the window come to the front with the
// activation token a later start was given (`activationToken`), and otherwise may only
// mark it as asking for attention.
void raiseWindow(QWidget &window, const QString &activationToken = {});
