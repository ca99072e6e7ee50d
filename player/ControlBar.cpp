#include "ControlBar.h"

#include "Playback.h"
#include "PlayerActions.h"
#include "StatusLine.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// A button that is the action: its icon, name, tooltip and checked state are the
// action's. Scripts and screen readers know it by the action's name.
QToolButton *buttonFor(QAction *action, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setDefaultAction(action);
    button->setAccessibleName(action->text());
    QObject::connect(action, &QAction::changed, button,
                     [button, action] { button->setAccessibleName(action->text()); });
    button->setAutoRaise(true);
    // The keyboard stays with the video: its keys are the buttons' shortcuts.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

} // namespace

ControlBar::ControlBar(Playback *playback, PlayerActions *actions, QWidget *parent)
    : QWidget(parent), m_playback(playback)
{
    // Scripts and tests find the bar and the whole of the controls by these names.
    setObjectName(QStringLiteral("playerChrome"));
    auto *buttons = new QWidget(this);
    buttons->setObjectName(QStringLiteral("controlBar"));
    using C = PlayerActions::Command;

    m_seek = new QSlider(Qt::Horizontal, buttons);
    m_seek->setAccessibleName(QStringLiteral("进度"));
    const auto keyAndText = [actions](C command) {
        return actions->keyOf(command) + QLatin1Char(' ') + actions->action(command)->text();
    };
    m_seek->setToolTip(PlayerActions::withKey(QStringLiteral("进度"), keyAndText(C::Back) +
                                                                          QStringLiteral("，") +
                                                                          keyAndText(C::Forward)));
    m_seek->setFocusPolicy(Qt::NoFocus);
    m_time = new QLabel(buttons);
    // A label's accessible name would hide its text from screen readers: these two
    // are told apart by their descriptions, and read out by what they say.
    m_time->setAccessibleDescription(QStringLiteral("时间"));
    m_volume = new QSlider(Qt::Horizontal, buttons);
    m_volume->setAccessibleName(QStringLiteral("音量"));
    m_volume->setToolTip(PlayerActions::withKey(
        QStringLiteral("音量"), actions->keyOf(C::Louder) + QStringLiteral(" 增大，") +
                                    actions->keyOf(C::Quieter) + QStringLiteral(" 减小")));
    m_volume->setRange(0, 100);
    m_volume->setValue(playback->requestedVolume());
    m_volume->setFixedWidth(80);
    m_volume->setFocusPolicy(Qt::NoFocus);
    m_status = new QLabel(this);
    m_status->setAccessibleDescription(QStringLiteral("状态"));
    m_status->setMinimumWidth(120);

    auto *bar = new QHBoxLayout(buttons);
    bar->setContentsMargins(4, 2, 4, 2);
    bar->addWidget(buttonFor(actions->action(C::PlayPause), buttons));
    bar->addWidget(buttonFor(actions->action(C::Stop), buttons));
    bar->addWidget(m_seek, 1);
    bar->addWidget(m_time);
    bar->addWidget(buttonFor(actions->action(C::Mute), buttons));
    bar->addWidget(m_volume);
    bar->addWidget(buttonFor(actions->action(C::FullScreen), buttons));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buttons);
    auto *statusRow = new QHBoxLayout;
    statusRow->setContentsMargins(6, 0, 6, 2);
    statusRow->addWidget(m_status, 1);
    layout->addLayout(statusRow);

    connect(m_seek, &QSlider::sliderReleased, playback,
            [this] { m_playback->seekTo(m_seek->value() / 1000.0); });
    connect(m_volume, &QSlider::valueChanged, playback, &Playback::setVolume);
    // What the engine says, and what the keys ask, moves the slider without asking again.
    const auto showVolume = [this](int volume) {
        const QSignalBlocker blocker(m_volume);
        m_volume->setValue(volume);
    };
    connect(playback, &Playback::volumeChanged, m_volume, showVolume);
    connect(playback, &Playback::volumeRequested, m_volume, showVolume);
    connect(playback, &Playback::positionChanged, this, &ControlBar::showTime);
    connect(playback, &Playback::durationChanged, this, [this](double seconds) {
        m_seek->setRange(0, static_cast<int>(seconds * 1000));
        showTime();
    });
    showTime();
}

void ControlBar::setStatus(const QString &text)
{
    m_status->setText(text);
}

QString ControlBar::status() const
{
    return m_status->text();
}

void ControlBar::showTime()
{
    m_time->setText(clockText(m_playback->position()) + QStringLiteral(" / ") +
                    clockText(m_playback->duration()));
    if (!m_seek->isSliderDown()) {
        const QSignalBlocker blocker(m_seek);
        m_seek->setValue(static_cast<int>(m_playback->position() * 1000));
    }
}
