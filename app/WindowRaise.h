#pragma once

class QWidget;

// Brings the window back from the taskbar, in front, with the focus, as a later start
// of the program and the desktop's media controls ask. Full screen stays full screen.
void raiseWindow(QWidget &window);
