/*
 * Edits a one-line console in a fixed buffer, looks a finished line up in a command table, and
 * tracks two held-key chords as bit masks. Open starts a line and Edit then takes one key at a
 * time until it reports Closed or Run. The text stays in the buffer after closing, so Command can
 * still be read and the next Open can save it for Tab.
 */
#include "game/Console.h"

#include "game/KeyCharacters.h"

#include <platform/dinput.h>

#include <cstring>
#include <strings.h>

ConsoleLine::ConsoleLine()
{
    std::strcpy(szConsole, kPrefix);
    szConsolePrev[0] = 0;
}

void ConsoleLine::Open()
{
    // The copy must come before the reset, or Tab would bring back only the prefix. A line left
    // with Escape is saved too.
    std::memcpy(szConsolePrev, szConsole, kSize);
    std::strcpy(szConsole, kPrefix);
    bConsoleOpen = true;
}

char ConsoleCharacter(int key)
{
    // Only the main block's digits, letters and the blank.
    const char c = KeyCharacter(key, false);
    const bool letterOrDigit = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z');
    // Keypad keys have codes above DIK_SPACE, so this comparison drops their digits.
    return key <= DIK_SPACE && (letterOrDigit || c == ' ') ? c : 0;
}

ConsoleLine::Result ConsoleLine::Edit(int key)
{
    switch (key) {
    case DIK_ESCAPE:
        bConsoleOpen = false;
        return Result::Closed;
    case DIK_RETURN:
        bConsoleOpen = false;
        return Result::Run;
    case DIK_BACK: {
        const std::size_t n = std::strlen(szConsole);
        // Stops at the prefix, because Command skips five characters without checking the length.
        if (n > static_cast<std::size_t>(kPrefixLength))
            szConsole[n - 1] = 0;
        return Result::Kept;
    }
    case DIK_TAB:
        std::memcpy(szConsole, szConsolePrev, kSize);
        szConsole[kSize - 1] = 0;
        return Result::Kept;
    default:
        break;
    }
    const char c = ConsoleCharacter(key);
    const std::size_t n = std::strlen(szConsole);
    // The last character goes to index 254 and its terminator to 255, which leaves 250 typed
    // characters after the prefix; further keys are ignored.
    if (c && n < static_cast<std::size_t>(kSize - 1)) {
        szConsole[n] = c;
        szConsole[n + 1] = 0;
    }
    return Result::Kept;
}

namespace {

constexpr ConsoleCommand kCommands[] = {
    {"where enemy", ConsoleAction::WhereEnemy, 0},
    {"dump camera", ConsoleAction::DumpCamera, 0},
    {"dump replay", ConsoleAction::DumpReplay, 0},
    {"quit", ConsoleAction::Quit, 0},
    {"debug camera", ConsoleAction::DebugCamera, 0},
    {"computer", ConsoleAction::Computer, 0},
    {"age galers", ConsoleAction::Episode, 0},
    {"age sail", ConsoleAction::Episode, 1},
    {"age now", ConsoleAction::Episode, 2},
    {"age future", ConsoleAction::Episode, 3},
    {"autoset on", ConsoleAction::AutoSet, 1},
    {"autoset off", ConsoleAction::AutoSet, 0},
    {"fullscreen on", ConsoleAction::FullScreen, 1},
    {"fullscreen off", ConsoleAction::FullScreen, 0},
    {"reflect on", ConsoleAction::Reflect, 1},
    {"reflect off", ConsoleAction::Reflect, 0},
    {"mode 512", ConsoleAction::Mode, 512},
    {"mode 640", ConsoleAction::Mode, 640},
    {"mode 800", ConsoleAction::Mode, 800},
    {"mode 1024", ConsoleAction::Mode, 1024},
    {"mode 1280", ConsoleAction::Mode, 1280},
    {"tripple on", ConsoleAction::Triple, 1},
    {"tripple off", ConsoleAction::Triple, 0},
    {"demo on", ConsoleAction::DemoOn, 0},
    {"demo off", ConsoleAction::DemoOff, 0},
};

} // namespace

const ConsoleCommand* FindConsoleCommand(const char* text)
{
    if (!text)
        return nullptr;
    for (const ConsoleCommand& c : kCommands)
        if (strcasecmp(c.text, text) == 0)
            return &c;
    return nullptr;
}

void RevealChords::Press(int key)
{
    // Ctrl is bit 1, Shift bit 2 and the function key bit 4, so a full chord is 7. Setting bits
    // with OR makes key repeats harmless.
    switch (key) {
    case DIK_LCONTROL:
        chord1 |= 1;
        chord2 |= 1;
        break;
    case DIK_LSHIFT:
        chord1 |= 2;
        chord2 |= 2;
        break;
    case DIK_F5:
        chord1 |= 4;
        break;
    case DIK_F6:
        chord2 |= 4;
        break;
    default:
        break;
    }
}

void RevealChords::Release(int key)
{
    switch (key) {
    case DIK_LCONTROL:
        // Clears just this key's bit: releasing Ctrl turns 7 into 6, and pressing it again
        // completes the chord.
        chord1 &= ~1;
        chord2 &= ~1;
        break;
    case DIK_LSHIFT:
        chord1 &= ~2;
        chord2 &= ~2;
        break;
    case DIK_F5:
        chord1 &= ~4;
        break;
    case DIK_F6:
        chord2 &= ~4;
        break;
    default:
        break;
    }
}
