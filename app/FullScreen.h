#pragma once

class VideoPlayer;

// Switches the player between windowed and full-screen display. The player's
// fullScreen property is the only record of the mode.
void ToggleFullScreen(VideoPlayer &player);
