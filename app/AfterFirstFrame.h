#pragma once

#include <QObject>

class QWidget;

// What the window's first frame does not show waits until it is out: the program's icon
// (eight PNGs read and sent to the window system, some 3 ms), and, a moment later, the
// style's icons that the first error box and the search field's clear button will use.
// Those come from a look-up in the desktop's icon theme and are read with Qt's
// image-format plugins (some 6 ms the first time): made ahead, at a moment nothing is
// asked of the window, neither the box nor the first key typed waits for them.
class AfterFirstFrame : public QObject
{
public:
    explicit AfterFirstFrame(QWidget *window);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void onFirstFrame();

    QWidget *m_window;
    bool m_watching = false;
    bool m_done = false;
};
