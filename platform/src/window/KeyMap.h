// One table for the keyboard: an SDL scancode as a virtual key (window
// messages) and as a DirectInput scan code (the buffered keyboard).
#pragma once

#include <platform/types.h>

struct KeyCodes {
    BYTE vk;  // 0 for a key the messages do not carry
    BYTE dik; // set-1 scan code, 0x80 added for extended keys
};

// For any scancode; unknown keys give {0, 0}.
KeyCodes KeyFromScancode(int scancode);
// The character WM_CHAR carries for a key (US layout), 0 for none.
char CharFromKey(WPARAM vk, bool shift, bool capsLock, bool control);
