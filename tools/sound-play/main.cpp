// sound-play: plays sounds of data\sounds.ltx by key through the sound
// manager: slot keys (snd_hit), stream keys (stream_intro), ambient and
// background keys. With --out, the mixer renders into a WAVE file instead of
// the audio device, so the set can be listened to anywhere.
//   sound-play [--out file.wav] [--seconds N] [--episode E] [--list] key...
#include "engine/Config.h"
#include "engine/Log.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "engine/SoundStream.h"

#include <platform/audio.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <strings.h>
#include <thread>
#include <vector>

namespace {

// Sample frames per second, used for the manual clock, the block size and the WAVE header alike,
// so the rendered data and its header agree.
constexpr int kRate = 44100;
// Length of one pass of the main loop: 44100 * 20 / 1000 = 882 stereo frames per pass.
constexpr int kFrameMs = 20;

// Writes interleaved left/right 16-bit samples as PCM. Returns false if the file cannot be opened
// or if closing it fails.
bool WriteWave(const std::string& path, const std::vector<std::int16_t>& stereo)
{
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    auto put32 = [&](std::uint32_t v) { std::fwrite(&v, 4, 1, f); };
    auto put16 = [&](std::uint16_t v) { std::fwrite(&v, 2, 1, f); };
    // Size in bytes, two per sample. One second of stereo is 88200 samples, so data is 176400 and
    // the RIFF size field below becomes 176436.
    std::uint32_t data = static_cast<std::uint32_t>(stereo.size() * 2);
    std::fwrite("RIFF", 1, 4, f);
    put32(36 + data);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(16);
    put16(1);
    put16(2);
    put32(kRate);
    // Bytes per second: two channels of two bytes make 4 bytes a frame, the same 4 written next as
    // the block size.
    put32(kRate * 4);
    put16(4);
    put16(16);
    std::fwrite("data", 1, 4, f);
    put32(data);
    std::fwrite(stereo.data(), 2, stereo.size(), f);
    return std::fclose(f) == 0;
}

// Index of the first key that matches without regard to case, or -1, which main takes as "not in
// this table" before trying the next one.
int FindKey(const char* const* keys, int count, const char* key)
{
    for (int i = 0; i < count; ++i)
        if (!strcasecmp(keys[i], key))
            return i;
    return -1;
}

// The section a key of static_sounds or background_sounds names.
std::string SectionOf(CConfig& cfg, const char* list, const char* key)
{
    char k[256], v[256];
    int n = cfg.GetLineCount(list);
    for (int i = 0; i < n; ++i)
        if (cfg.GetLine(list, i, k, v) && !strcasecmp(k, key))
            return v;
    // An empty result means that no line has the key. A line whose value is empty gives the same
    // result, and main passes over both.
    return {};
}

// Keeps the current folder if it holds the data, otherwise moves to the folder of the executable.
// If the link cannot be read, the folder stays as it was.
void GoToGameFolder()
{
    if (std::filesystem::exists("data/sounds.ltx"))
        return;
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (!ec)
        std::filesystem::current_path(self.parent_path(), ec);
}

} // namespace

int main(int argc, char** argv)
{
    std::string out;
    float seconds = 0;
    int episode = -1;
    bool list = false;
    std::vector<std::string> keys;
    // An option takes the next argument as its value, and anything not recognised as an option is
    // kept as a key, in the order given.
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--out" && i + 1 < argc)
            out = argv[++i];
        else if (a == "--seconds" && i + 1 < argc)
            seconds = static_cast<float>(std::atof(argv[++i]));
        else if (a == "--episode" && i + 1 < argc)
            episode = std::atoi(argv[++i]);
        else if (a == "--list")
            list = true;
        else
            keys.push_back(a);
    }
    // Made absolute before GoToGameFolder may change the current folder, so a relative --out still
    // refers to where the user started the tool.
    if (!out.empty())
        out = std::filesystem::absolute(out).string();
    GoToGameFolder();
    if (keys.empty() && !list) {
        std::fprintf(stderr, "usage: sound-play [--out file.wav] [--seconds N] [--episode E] [--list] key...\n");
        return 2;
    }
    LogCreate("sound-play.log");
    if (!out.empty())
        AudioUseManualClock(kRate);

    CConfig cfg("data\\sounds.ltx", 0, 0);
    // Listing returns before the sound manager is created and needs only the config.
    if (list) {
        for (const char* section : {"static_sounds", "background_sounds"}) {
            char k[256], v[256];
            for (int i = 0; i < cfg.GetLineCount(section); ++i)
                if (cfg.GetLine(section, i, k, v))
                    std::printf("%s\n", k);
        }
        return 0;
    }
    CSoundManager manager(nullptr, false);
    if (!manager.bInitialised) {
        std::fprintf(stderr, "sound-play: no audio output\n");
        return 1;
    }
    manager.LoadStaticSounds(cfg, "static_sounds");
    manager.LoadBackgroundSounds(cfg, "background_sounds");
    manager.DeleteDynamicSounds(); // only what was asked for plays

    // These own the sounds started outside the slot and stream tables, keeping them alive through
    // the loop below. Declared after the manager, they are destroyed before it.
    std::vector<std::unique_ptr<CSound>> ambient;
    std::vector<std::unique_ptr<CSoundStream>> extra;
    bool space = false;
    // The first match wins: slot, stream, static_sounds, then background_sounds. A key that fails
    // does not stop the others or change the exit code.
    for (const std::string& key : keys) {
        space = space || key.find("_space") != std::string::npos;
        int slot = FindKey(kStaticSlotKeys, STATIC_SLOT_COUNT, key.c_str());
        int stream = FindKey(kStreamSlotKeys, STREAM_SLOT_COUNT, key.c_str());
        if (slot >= 0) {
            if (!manager.PlaySlot(slot, true))
                std::fprintf(stderr, "sound-play: %s does not play\n", key.c_str());
            continue;
        }
        if (stream >= 0) {
            if (!manager.PlayStream(stream, false))
                std::fprintf(stderr, "sound-play: %s does not play\n", key.c_str());
            continue;
        }
        std::string section = SectionOf(cfg, "static_sounds", key.c_str());
        if (!section.empty()) {
            auto s = std::make_unique<CSound>();
            if (s->Load(cfg, section.c_str())) {
                // One space sound is enough: the flag stays set for the keys that follow, whether
                // it came from a key name or from a loaded section.
                space = space || s->bSpace;
                s->Play(false, 1);
                ambient.push_back(std::move(s));
            } else {
                std::fprintf(stderr, "sound-play: %s does not load\n", key.c_str());
            }
            continue;
        }
        section = SectionOf(cfg, "background_sounds", key.c_str());
        if (!section.empty()) {
            auto s = std::make_unique<CSoundStream>();
            if (s->Load(cfg, section.c_str())) {
                s->Play(false, 1);
                extra.push_back(std::move(s));
            }
            continue;
        }
        std::fprintf(stderr, "sound-play: no sound has the key %s\n", key.c_str());
    }
    // An explicit --episode wins, 0 included, while a negative one counts as not given. Set before
    // the first Frame call.
    manager.iEpisode = episode >= 0 ? episode : (space ? 2 : 0);

    // Until nothing plays (or the given time), at most a minute.
    const float limit = seconds > 0 ? seconds : 60.0f;
    // One block holds 882 frames * 2 channels = 1764 samples, and AudioRender is given the frame
    // count, hence the division by 2.
    std::vector<std::int16_t> rendered, chunk(kRate * kFrameMs / 1000 * 2);
    auto anything = [&] {
        for (CSound* s : manager.sounds)
            if (s->IsPlaying())
                return true;
        for (CSound* s : manager.clones)
            if (s->IsPlaying())
                return true;
        return manager.IsAnyStreamPlaying();
    };
    SoundFrameInput frame;
    frame.fFrameTime = kFrameMs / 1000.0f;
    // With --out, time advances by rendered blocks and not by the wall clock, so no sleep is
    // needed. A positive --seconds runs its full length even through silence; otherwise the first
    // silent pass ends the loop.
    for (float t = 0; t < limit; t += frame.fFrameTime) {
        if (!out.empty()) {
            AudioRender(chunk.data(), static_cast<int>(chunk.size() / 2));
            rendered.insert(rendered.end(), chunk.begin(), chunk.end());
        } else {
            std::this_thread::sleep_for(std::chrono::milliseconds(kFrameMs));
        }
        manager.Frame(frame);
        if (seconds <= 0 && !anything())
            break;
    }
    if (!out.empty()) {
        // The last sound's tail and a moment of the room.
        for (int i = 0; i < 10; ++i) {
            // Ten more blocks add 200 ms. The manager gets no further Frame calls here.
            AudioRender(chunk.data(), static_cast<int>(chunk.size() / 2));
            rendered.insert(rendered.end(), chunk.begin(), chunk.end());
        }
        if (!WriteWave(out, rendered)) {
            std::fprintf(stderr, "sound-play: cannot write %s\n", out.c_str());
            return 1;
        }
        // Samples / 2 channels / rate: 11 blocks are 19404 samples, which prints as 0.22 s.
        std::printf("%s: %.2f s\n", out.c_str(), rendered.size() / 2.0 / kRate);
    }
    return 0;
}
