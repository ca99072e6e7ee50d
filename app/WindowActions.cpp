#include "WindowActions.h"

#include "PlayerActions.h"

#include <QAction>

WindowActions::WindowActions(QObject *parent) : QObject(parent)
{
    using C = Command;
    make(C::Refresh, QStringLiteral("刷新片单"), QKeySequence(Qt::Key_F5));
    make(C::ContinueWatching, QStringLiteral("继续观看"), QKeySequence(Qt::CTRL | Qt::Key_H))
        ->setCheckable(true);
    make(C::CancelCountdown, QStringLiteral("取消自动播放"), QKeySequence(Qt::Key_Escape))
        ->setEnabled(false);
}

QAction *WindowActions::make(Command command, const QString &text, const QKeySequence &key)
{
    auto *action = new QAction(text, this);
    action->setShortcut(key);
    action->setToolTip(PlayerActions::withKey(text, key.toString(QKeySequence::NativeText)));
    m_actions[static_cast<size_t>(command)] = action;
    return action;
}
