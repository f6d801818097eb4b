/*
 * Moves the settings record between the running program, the menu and the settings file. Import
 * fills it from the globals, and Export writes it back and tells pSettingsTarget to act on it.
 * Load reads the file with the running settings as fallback, checks it with Sanitize and ends in
 * Export; Save imports into a fresh record and writes that. The file holds the raw bytes of the
 * struct, so its layout is the file format and a changed field order breaks stored files.
 */
#include "game/MenuParams.h"

#include "engine/Device.h"
#include "game/GameLink.h"
#include "game/HotSeat.h"
#include "game/ProgramSettings.h"

#include <platform/files.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool OneOf(std::int32_t v, std::initializer_list<std::int32_t> allowed)
{
    for (std::int32_t a : allowed)
        if (v == a)
            return true;
    return false;
}

bool InRange(std::int32_t v, std::int32_t lo, std::int32_t hi)
{
    return v >= lo && v <= hi;
}

bool IsVolume(float v)
{
    // NaN and infinity fail here, so a damaged float takes its fallback.
    return std::isfinite(v) && v >= 0.0f && v <= 1.0f;
}

template <std::size_t N>
void Terminate(char (&text)[N])
{
    text[N - 1] = '\0';
}

template <std::size_t N, std::size_t M>
void CopyText(char (&to)[N], const char (&from)[M])
{
    // At most the smaller array less one: a 16-byte target takes 15 characters from a 256-byte
    // source. Without a terminator in that range the text is cut, and nothing past it is read.
    constexpr std::size_t n = (N < M ? N : M) - 1;
    const void* end = std::memchr(from, 0, n);
    const std::size_t len = end ? static_cast<std::size_t>(static_cast<const char*>(end) - from) : n;
    std::memcpy(to, from, len);
    to[len] = '\0';
}

} // namespace

MenuParams MenuParams::Defaults()
{
    MenuParams p{};
    p.screenWidth = 640;
    p.bitsPerPixel = 32;
    p.deviceFlags = 0;
    p.reflections = 1;
    p.autoPlacement = 0;
    p.episode = 1;
    p.soundRate = 0;
    p.sound3DAlgorithm = 0;
    p.masterVolume = 0.5f;
    p.effectsVolume = 0.7f;
    p.musicVolume = 0.7f;
    p.connectionKind = 0;
    p.networkRole = 2;
    p.bHuman = 0;
    p.funShoot = 1;
    return p;
}

// Checked fields that are out of range take the value in d, which is itself not checked, so d must
// already hold usable settings.
void MenuParams::Sanitize(const MenuParams& d)
{
    if (!OneOf(screenWidth, {512, 640, 800, 1024, 1280}))
        screenWidth = d.screenWidth;
    if (!OneOf(bitsPerPixel, {16, 24, 32}))
        bitsPerPixel = d.bitsPerPixel;
    deviceFlags &= 3u;
    if (!InRange(episode, 0, 3))
        episode = d.episode;
    if (!InRange(soundRate, 0, 2))
        soundRate = d.soundRate;
    if (!InRange(sound3DAlgorithm, 0, 3))
        sound3DAlgorithm = d.sound3DAlgorithm;
    if (!IsVolume(masterVolume))
        masterVolume = d.masterVolume;
    if (!IsVolume(effectsVolume))
        effectsVolume = d.effectsVolume;
    if (!IsVolume(musicVolume))
        musicVolume = d.musicVolume;
    if (!InRange(connectionKind, 0, 7))
        connectionKind = d.connectionKind;
    if (!InRange(networkRole, 0, 2))
        networkRole = d.networkRole;
    Terminate(playerName);
    Terminate(serverAddress);
    Terminate(musicTitle);
    // A stored picture handle means nothing in another run.
    backgroundPictures = 0;
}

bool MenuParams::ReadFile(const char* path, const MenuParams& defaults)
{
    FILE* f = OpenFile(path, "rb");
    if (!f)
        return false;
    // Read into a copy, so a failed open leaves the record as it was and *this changes only after
    // the checks.
    MenuParams stored = defaults;
    std::size_t got = std::fread(&stored, 1, sizeof stored, f);
    std::fclose(f);
    // A short file: the fields it does not hold whole keep their defaults.
    if (got < sizeof stored) {
        auto* bytes = reinterpret_cast<std::uint8_t*>(&stored);
        const auto* fallback = reinterpret_cast<const std::uint8_t*>(&defaults);
        std::memcpy(bytes + got, fallback + got, sizeof stored - got);
        struct Field {
            std::size_t offset, size;
        };
        // Offset and size of fields that a short file can cut in the middle. With 22 bytes read,
        // the field at 20 is split and gets all 4 bytes from the defaults. The table must follow
        // the struct's layout.
        static constexpr Field kFields[] = {
            {5, 4}, {9, 4}, {13, 4}, {20, 4}, {24, 4}, {28, 4}, {32, 4}, {36, 4},
            {40, 4}, {44, 4}, {48, 4}, {52, 16}, {68, 256}, {324, 16}, {340, 256},
        };
        for (const Field& field : kFields)
            if (field.offset < got && field.offset + field.size > got)
                std::memcpy(bytes + field.offset, fallback + field.offset, field.size);
    }
    stored.Sanitize(defaults);
    *this = stored;
    return true;
}

bool MenuParams::WriteFile(const char* path) const
{
    // An existing file is overwritten in place from its start; a new one is open to its owner
    // only.
    int fd = OpenFileDescriptor(path, O_WRONLY | O_CREAT, 0600);
    if (fd < 0)
        return false;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(this);
    std::size_t done = 0;
    while (done < sizeof *this) {
        ssize_t n = ::write(fd, bytes + done, sizeof *this - done);
        if (n <= 0) {
            ::close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // A late write error can surface at close, so its result counts too.
    return ::close(fd) == 0;
}

MenuParams menuParams = MenuParams::Defaults();
CSettingsTarget* pSettingsTarget = nullptr;

// The request and change flags, serverAddress and backgroundPictures are left alone, so callers
// clear them where stale values would matter.
void MenuParams::Import()
{
    const ProgramSettings& p = g_program;
    screenWidth = iVideoWidth;
    bitsPerPixel = iVideoBPP;
    deviceFlags = dwDeviceFlags;
    reflections = p.bReflections;
    soundRate = p.iSoundRate;
    sound3DAlgorithm = p.i3DAlgorithm;
    masterVolume = p.fMasterVolume;
    effectsVolume = p.fEffectsVolume;
    musicVolume = p.fMusicVolume;
    autoPlacement = ::bAutoPlacement;
    funShoot = p.bFunShoot;
    episode = p.iEpisode;
    bHuman = bProgramHuman;
    connectionKind = p.iConnectionKind;
    networkRole = p.iNetworkRole;
    session = p.session;
    CopyText(playerName, p.szPlayerName);
    CopyText(musicTitle, p.szMusicTitle);
}

void MenuParams::TakeVideo() const
{
    iVideoWidth = screenWidth;
    iVideoBPP = bitsPerPixel;
    dwDeviceFlags = deviceFlags;
    g_program.bReflections = reflections != 0;
}

void MenuParams::TakeSound() const
{
    ProgramSettings& p = g_program;
    p.iSoundRate = soundRate;
    p.i3DAlgorithm = sound3DAlgorithm;
    p.fMasterVolume = masterVolume;
    p.fEffectsVolume = effectsVolume;
    p.fMusicVolume = musicVolume;
}

// Writes the record into the program. generalAndSoundOff stops after the music title and the
// video; applyVideo false leaves the video settings and the device untouched. A quit request takes
// its own path and ignores both parameters.
void MenuParams::Export(bool generalAndSoundOff, bool applyVideo)
{
    ProgramSettings& p = g_program;
    if (quitRequest) {
        // Leaving through the menu: what its options took is kept for the
        // settings written at exit, without touching the device or the sound.
        if (videoChanged)
            TakeVideo();
        if (soundChanged)
            TakeSound();
        p.bFunShoot = funShoot != 0;
        GamePostQuit();
        return;
    }
    // The record may come from the menu library or a file: strings end here.
    Terminate(musicTitle);
    Terminate(playerName);
    CopyText(p.szMusicTitle, musicTitle);
    if (videoChanged && applyVideo) {
        TakeVideo();
        if (pSettingsTarget)
            pSettingsTarget->RecreateDevice();
    }
    if (generalAndSoundOff)
        return;
    if (soundChanged) {
        TakeSound();
        if (pSettingsTarget)
            pSettingsTarget->ApplySound();
    }
    if (pSettingsTarget) {
        // A return to the running game overrides a local start. These calls come before the
        // episode, player and network fields below reach g_program.
        if (startLocalGame && !returnToGame)
            pSettingsTarget->StartLocalGame();
        else
            pSettingsTarget->OnNoLocalGame();
    }
    p.bFunShoot = funShoot != 0;
    ::bAutoPlacement = autoPlacement != 0;
    p.iEpisode = episode;
    bProgramHuman = bHuman != 0;
    p.iConnectionKind = connectionKind;
    p.iNetworkRole = networkRole;
    p.session = session;
    CopyText(p.szPlayerName, playerName);
    // Only a real change selects the episode, so an unchanged one is not selected again.
    if (pSettingsTarget && pSettingsTarget->CurrentEpisodeSet() != episode)
        pSettingsTarget->SelectEpisode(episode);
}

void MenuParams::Save()
{
    // A fresh record: the bytes Import does not own are written as zeros.
    *this = MenuParams{};
    Import();
    quitRequest = 0;
    returnToGame = 0;
    startLocalGame = 0;
    // Export takes video and sound only when these flags are set, so a file loaded back needs
    // both.
    soundChanged = 1;
    videoChanged = 1;
    WriteFile(kSettingsFile);
}

void MenuParams::Load(bool generalAndSoundOff, bool applyVideo)
{
    MenuParams current{};
    current.Import();
    // The running settings, not those of Defaults, fill in for missing or bad fields of the file.
    if (!ReadFile(kSettingsFile, current)) {
        // A first run has no file, but a width asked for on the command line
        // still holds: the video part alone, with everything else as it is.
        if (!g_program.bWidthOverride)
            return;
        *this = current;
        quitRequest = returnToGame = startLocalGame = soundChanged = 0;
        videoChanged = 1;
        screenWidth = g_program.iOverrideWidth;
        // Cleared so that the command-line width is applied once and later loads go by the stored
        // width.
        g_program.bWidthOverride = false;
        Export(true, applyVideo);
        return;
    }
    // A stored record never starts a game, and a damaged one never quits.
    startLocalGame = 0;
    quitRequest = 0;
    returnToGame = 0;
    if (g_program.bWidthOverride) {
        screenWidth = g_program.iOverrideWidth;
        g_program.bWidthOverride = false;
    }
    Export(generalAndSoundOff, applyVideo);
}
