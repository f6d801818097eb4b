// MenuParams: the packed 869-byte record of settings and menu requests. It is
// handed to the menu library on every menu call, and the same bytes are the
// whole settings file "data\settings.dat", so its layout is fixed to the byte.
#pragma once

#include <platform/types.h>

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct MenuParams {
    std::uint8_t quitRequest;        // 0
    std::uint8_t returnToGame;       // 1
    std::uint8_t soundChanged;       // 2
    std::uint8_t videoChanged;       // 3
    std::uint8_t fullScreenBox;      // 4: written by the menu library only
    std::int32_t screenWidth;        // 5
    std::int32_t bitsPerPixel;       // 9
    std::uint32_t deviceFlags;       // 13: bit 0 full screen, bit 1 triple buffering
    std::uint8_t startLocalGame;     // 17
    std::uint8_t reflections;        // 18
    std::uint8_t autoPlacement;      // 19
    std::int32_t episode;            // 20
    std::int32_t soundRate;          // 24: 0, 1, 2 = 11, 22, 44 kHz
    std::int32_t sound3DAlgorithm;   // 28
    float masterVolume;              // 32
    float effectsVolume;             // 36
    float musicVolume;               // 40
    std::int32_t connectionKind;     // 44
    std::int32_t networkRole;        // 48: 0 join, 1 create
    GUID session;                    // 52
    char playerName[256];            // 68
    char serverAddress[16];          // 324: dotted IPv4
    char musicTitle[256];            // 340
    std::uint8_t bHuman;             // 596
    std::uint8_t reserved597[256];   // 597
    std::uint8_t funShoot;           // 853
    std::uint8_t reserved854[8];     // 854
    // A handle from the picture table, never an address: the field is 32 bits.
    std::uint32_t backgroundPictures; // 862
    std::uint8_t reserved866[3];     // 866

    // The record of the program's settings as they stand at start-up (a
    // first run, with no settings file).
    static MenuParams Defaults();

    // Reads the file's record (at most its first 869 bytes) and checks every
    // field: one that is missing (a short file) or out of range keeps its
    // value from `defaults`. False when the file cannot be opened.
    bool ReadFile(const char* path, const MenuParams& defaults);
    // Writes the 869 bytes at the start of the file, created when missing
    // (owner read and write) and never truncated. False on failure.
    bool WriteFile(const char* path) const;

    // Replaces every field that is out of range with the one of `defaults`;
    // text fields always end in a NUL.
    void Sanitize(const MenuParams& defaults);

    // The record as the program runs now (its general, sound and video parts
    // and the music title); the bytes Import does not own are left alone.
    void Import();
    // Applies the record to the running program: a quit request, the music
    // title, the video part, then (unless generalAndSoundOff) the sound part,
    // a new game on this machine and the general part.
    void Export(bool generalAndSoundOff, bool applyVideo);
    // Writes "data\settings.dat" from the running program.
    void Save();
    // Reads "data\settings.dat" and exports it; a missing file changes nothing
    // but the width asked for on the command line.
    void Load(bool generalAndSoundOff, bool applyVideo);

private:
    // The video and sound parts into the program's variables.
    void TakeVideo() const;
    void TakeSound() const;
};
#pragma pack(pop)

static_assert(sizeof(MenuParams) == 869);
static_assert(offsetof(MenuParams, screenWidth) == 5);
static_assert(offsetof(MenuParams, startLocalGame) == 17);
static_assert(offsetof(MenuParams, episode) == 20);
static_assert(offsetof(MenuParams, masterVolume) == 32);
static_assert(offsetof(MenuParams, connectionKind) == 44);
static_assert(offsetof(MenuParams, session) == 52);
static_assert(offsetof(MenuParams, playerName) == 68);
static_assert(offsetof(MenuParams, serverAddress) == 324);
static_assert(offsetof(MenuParams, musicTitle) == 340);
static_assert(offsetof(MenuParams, bHuman) == 596);
static_assert(offsetof(MenuParams, funShoot) == 853);
static_assert(offsetof(MenuParams, backgroundPictures) == 862);

constexpr const char* kSettingsFile = "data\\settings.dat";

// The record handed to the menu library.
extern MenuParams menuParams;

// What Export changes beyond the program's own variables; the application is
// the target while it lives, tests put their own in its place.
class CSettingsTarget {
public:
    virtual ~CSettingsTarget() = default;
    virtual void RecreateDevice() = 0;
    // The sound manager takes the program's sound settings.
    virtual void ApplySound() = 0;
    virtual void StartLocalGame() = 0;
    // No game was asked for by a menu call.
    virtual void OnNoLocalGame() = 0;
    virtual int CurrentEpisodeSet() const = 0;
    virtual bool SelectEpisode(int index) = 0;
};

extern CSettingsTarget* pSettingsTarget;

