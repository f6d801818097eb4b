// What the application's input face leaves for its frame to act on: the two
// reveal chords and the mouse zoom of the free camera.
#pragma once

#include "game/Console.h"

extern RevealChords g_revealChords;
// A vertical left drag happened since the last mouse move.
extern bool bMouseZoom;
