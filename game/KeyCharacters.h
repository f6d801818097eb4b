// The characters that keys type into the game's text lines (the chat and the
// console): DirectInput scan codes of a US keyboard, with and without shift.
#pragma once

// The character of `key`, shifted or not; 0 for a key that types nothing.
char KeyCharacter(int key, bool shifted);
