#pragma once

#include <QObject>

class QWidget;

// What the window's first frame does not show waits until it is out: the program's icon
// (eight PNGs read and sent to the window system, some 3 ms), and what the first error
// box and the search field's clear button will use, the style's icons. Those come from a
// look-up in the desktop's icon theme and are read with Qt's image-format plugins (some
// 6 ms the first time): made ahead, neither the box nor the first key typed waits for
// them.
//
// The plugins are loaded on a thread of the pool, made with the window: a library loaded
// on the window's thread, or a thread made there, would wait for the dynamic loader's
// lock while the engine's thread holds it loading libmpv (a title played as the list
// appears), some 100 ms. The theme's look-up then runs on the window's thread, once the
// plugins are in.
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
