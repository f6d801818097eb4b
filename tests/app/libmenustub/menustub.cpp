// A stand-in menu library for the menu bridge's tests: its main-menu entry
// writes the request named by MENU_STUB into the record, as a player's choice
// in the real menu would.
#include "game/MenuParams.h"

#include <platform/types.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern "C" __attribute__((visibility("default"))) void ShowGameDialogQuil(HMODULE, MenuParams* record, int)
{
    const char* action = std::getenv("MENU_STUB");
    if (!action || !record)
        return;
    // What the menu was shown, for the tests that check it.
    if (const char* seen = std::getenv("MENU_STUB_SEEN"))
        if (FILE* f = std::fopen(seen, "w")) {
            std::fprintf(f, "autoset %d\n", record->autoPlacement);
            std::fclose(f);
        }
    if (std::strcmp(action, "quit") == 0) {
        record->quitRequest = 1;
    } else if (std::strcmp(action, "return") == 0) {
        record->returnToGame = 1;
    } else if (std::strcmp(action, "autoset") == 0) {
        record->returnToGame = 1;
        record->autoPlacement = 1;
    } else if (std::strcmp(action, "local") == 0) {
        record->startLocalGame = 1;
        record->connectionKind = 4;
        record->autoPlacement = 1;
        record->episode = 0;
    } else if (std::strcmp(action, "join") == 0) {
        record->startLocalGame = 0;
        record->connectionKind = 7;
        record->networkRole = 0;
        std::snprintf(record->serverAddress, sizeof record->serverAddress, "127.0.0.1");
        std::snprintf(record->playerName, sizeof record->playerName, "tester");
    } else if (std::strcmp(action, "garbage") == 0) {
        record->returnToGame = 1;
        record->soundChanged = 1;
        record->masterVolume = 99.0f;
        record->episode = 42;
        std::memset(record->playerName, 'x', sizeof record->playerName);
    }
}

// Appends the text as one line to the file named by MENU_STUB_BOXES. The file is closed again at
// each call, so a test can read it straight away.
extern "C" __attribute__((visibility("default"))) void KelvorMessageBoxQuil(HMODULE, const char* text)
{
    if (const char* log = std::getenv("MENU_STUB_BOXES"))
        if (FILE* f = std::fopen(log, "a")) {
            std::fprintf(f, "%s\n", text);
            std::fclose(f);
        }
}
