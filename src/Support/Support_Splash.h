// Support_Splash: the splash video, image and text players. This platform has none: each plays
// nothing and reports success, so a game that shows a splash goes on at once.
#pragma once

bool Splash_ShowVideo(const char* fileName, bool loop);
