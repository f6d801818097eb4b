/*
 * Turns a scan code into a character by looking it up in a table of runs.
 */
#include "game/KeyCharacters.h"

#include <cstring>

namespace {

// Runs of consecutive scan codes. Shift leaves 5, 6 and the keypad as they are.
struct KeyRun {
    int first;
    const char* normal;
    const char* shifted;
};

// Both strings of a run must be equally long, as only the normal one is measured. Key 0x12 with
// shift is index 2 of the run at 0x10: 'E'.
constexpr KeyRun kRuns[] = {
    {0x02, "1234567890-=", "!@#$56&*()_+"},
    {0x10, "qwertyuiop", "QWERTYUIOP"},
    {0x1E, "asdfghjkl;'`", "ASDFGHJKL:\"~"},
    {0x2B, "\\zxcvbnm,./", "|ZXCVBNM<>?"},
    {0x37, "*", "*"},
    {0x39, " ", " "},
    {0x47, "789", "789"},
    {0x4B, "456", "456"},
    {0x4F, "1230", "1230"},
};

} // namespace

char KeyCharacter(int key, bool shifted)
{
    for (const KeyRun& run : kRuns) {
        const int n = static_cast<int>(std::strlen(run.normal));
        if (key >= run.first && key < run.first + n)
            return (shifted ? run.shifted : run.normal)[key - run.first];
    }
    return 0;
}
