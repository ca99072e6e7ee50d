#pragma once

#include <QByteArray>
#include <QString>

class QWidget;

// Brings the window back from the taskbar, in front, with the focus, as a later start
// of the program and the desktop's media controls ask. Full screen stays full screen.
// On Wayland the compositor decides: it lets the window come to the front with the
// activation token a later start was given (`activationToken`), and otherwise may only
// mark it as asking for attention. On Windows the later start has allowed it.
void raiseWindow(QWidget &window, const QString &activationToken = {});

// Before the application object and any other thread: what raiseWindow() will need of
// the process.
void prepareWindowRaise();

// What a later start hands the running player so that it may bring its window to the
// front: on Wayland the compositor's activation token (XDG_ACTIVATION_TOKEN); on Windows
// nothing, as the later start lets any process take the foreground instead.
QByteArray raiseTokenForHandOver();
