#include "FullScreen.h"

#include "VideoPlayer.h"

void ToggleFullScreen(VideoPlayer &player)
{
    if (player.isFullScreen()) {
        player.setFullScreen(false);
        return;
    }
    if (!player.isFullScreen())
        player.setFullScreen(true);
}
