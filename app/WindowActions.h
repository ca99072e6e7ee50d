#pragma once

#include <QObject>
#include <array>

class QAction;
class QWidget;

// The window's own commands, each one QAction, as the player's are (PlayerActions):
// its name, its key, its tooltip with the key and whether it is checkable or enabled
// are set here, once. The window wires what each does.
class WindowActions : public QObject
{
    Q_OBJECT
public:
    enum class Command {
        Refresh,          // 刷新片单: the catalogue is listed again
        ContinueWatching, // checkable: checked while only the titles in progress are shown
        CancelCountdown,  // the countdown to the next title ends; enabled only during one
    };

    explicit WindowActions(QObject *parent = nullptr);

    QAction *action(Command command) const { return m_actions[static_cast<size_t>(command)]; }

private:
    QAction *make(Command command, const QString &text, const QKeySequence &key);

    std::array<QAction *, static_cast<size_t>(Command::CancelCountdown) + 1> m_actions{};
};
