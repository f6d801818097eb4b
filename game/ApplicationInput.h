// What the application's input face leaves for its frame to act on: the two
// reveal chords and the mouse zoom of the free camera; and its pointer
// handling, which the menu bridge shares.
#pragma once

#include "game/Console.h"

class CCursor;

extern RevealChords g_revealChords;
// A vertical left drag happened since the last mouse move.
extern bool bMouseZoom;

// Frees the pointer from the window.
void ReleasePointer();
// The pointer out of sight or back: in full screen the current software
// cursor, in a window the system pointer (once, so the count stays even).
void HidePointer(CCursor* current);
void ShowPointer(CCursor* current);
