// The application's keyboard pieces that stand on their own: the one-line
// console (a "SAY: " prefix, then what is typed), the table of its commands,
// and the two key chords that show or hide the enemy fleet.
#pragma once

struct ConsoleLine {
    static constexpr int kSize = 256;
    static constexpr const char* kPrefix = "SAY: ";
    static constexpr int kPrefixLength = 5;

    enum class Result { Kept, Closed, Run };

    ConsoleLine();
    // The previous line is kept for Tab; the new one is the bare prefix.
    void Open();
    // One key (DIK code) while the console is open.
    Result Edit(int key);
    // The typed text after the prefix.
    const char* Command() const { return szConsole + kPrefixLength; }

    bool bConsoleOpen = false;
    char szConsole[kSize];
    char szConsolePrev[kSize];
};

// The character a key types into the console: digits, lower-case letters and
// the blank; 0 for any other key.
char ConsoleCharacter(int key);

enum class ConsoleAction {
    WhereEnemy,
    DumpCamera,
    DumpReplay,
    Quit,
    DebugCamera,
    Computer,
    Episode,    // value: 0..3
    AutoSet,    // value: 1 on, 0 off
    FullScreen, // value: 1 on, 0 off
    Reflect,    // value: 1 on, 0 off
    Mode,       // value: the screen width
    Triple,     // value: 1 on, 0 off
    DemoOn,
    DemoOff,
};

struct ConsoleCommand {
    const char* text;
    ConsoleAction action;
    int value;
};

// The command that is exactly `text`, ignoring case; null for any other text.
const ConsoleCommand* FindConsoleCommand(const char* text);

// Left Ctrl, Left Shift and F5 held show the enemy fleet (chord 1); with F6
// in place of F5 they hide it (chord 2).
struct RevealChords {
    unsigned char chord1 = 0;
    unsigned char chord2 = 0;

    void Press(int key);
    void Release(int key);
    bool ShowEnemy() const { return chord1 == 7; }
    bool HideEnemy() const { return chord2 == 7; }
};
