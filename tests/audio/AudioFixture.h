// A game folder in a scratch directory with the mixer on a hand-driven clock:
// write WAVE files into data/sounds, run frames, render exactly what the
// frames take.
#pragma once

#include "engine/Config.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/SoundManager.h"

#include "../TestTemp.h"

#include <platform/acm.h>
#include <platform/audio.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <unistd.h>

namespace audiotest {

// The manual clock and the waves built here share this rate, so one source frame lines up with one
// output frame: 50 ms is 2205 frames in both.
constexpr int kRate = 44100;

// Low byte first, the order RIFF uses for sizes: 0x01020304 is appended as 4, 3, 2, 1.
inline void Put32(std::vector<BYTE>& b, DWORD v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(static_cast<BYTE>(v >> (8 * i)));
}

// The id must have at least four characters, since exactly four are copied. Passing claimed writes
// a size field that disagrees with the bytes that follow; 0xFFFFFFFF means "use the real size" and
// so cannot itself be claimed.
inline void Chunk(std::vector<BYTE>& b, const char* id, const void* data, DWORD size, DWORD claimed = 0xFFFFFFFF)
{
    b.insert(b.end(), id, id + 4);
    Put32(b, claimed == 0xFFFFFFFF ? size : claimed);
    auto* p = static_cast<const BYTE*>(data);
    b.insert(b.end(), p, p + size);
    // RIFF chunks begin at even offsets. The pad byte is not counted in the size field: three
    // bytes of data give a size of 3 and four bytes stored.
    if (size & 1)
        b.push_back(0);
}

inline WAVEFORMATEX Pcm16(int channels, int rate = kRate)
{
    return PcmFormat(channels, static_cast<DWORD>(rate));
}

// A RIFF WAVE image; extra chunks go after the data chunk.
inline std::vector<BYTE> Wave(const void* format, DWORD formatSize, const std::vector<BYTE>& audio,
                              const std::vector<std::pair<std::string, std::vector<BYTE>>>& after = {})
{
    std::vector<BYTE> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    Chunk(b, "fmt ", format, formatSize);
    Chunk(b, "data", audio.data(), static_cast<DWORD>(audio.size()));
    for (const auto& [id, bytes] : after)
        Chunk(b, id.c_str(), bytes.data(), static_cast<DWORD>(bytes.size()));
    // The size leaves out the first eight bytes and can only be known once all chunks are in. A
    // 16-byte format and 100 bytes of audio make 12 + 24 + 108 = 144 bytes, so 136 goes over the
    // four zeros at offset 4.
    DWORD riff = static_cast<DWORD>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    return b;
}

inline std::vector<BYTE> Bytes(const std::vector<std::int16_t>& s)
{
    std::vector<BYTE> b(s.size() * 2);
    std::memcpy(b.data(), s.data(), b.size());
    return b;
}

inline std::vector<BYTE> PcmWave(const std::vector<std::int16_t>& samples, int channels = 1)
{
    WAVEFORMATEX f = Pcm16(channels);
    // Only the first 16 bytes of the structure are written: a plain PCM format chunk ends before
    // cbSize.
    return Wave(&f, 16, Bytes(samples));
}

// Samples that are never zero, so silence is told from sound.
inline std::vector<std::int16_t> Tone(int frames, int channels = 1, int seed = 1)
{
    // Values run from 1000 to 9999; the default seed starts with 1101, 1138. Two tones added
    // together stay below 20000, so a mix of two voices can be compared exactly without clipping.
    std::vector<std::int16_t> s(static_cast<std::size_t>(frames) * channels);
    for (std::size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<std::int16_t>(1000 + (static_cast<int>(i * 37 + seed * 101) % 9000));
    return s;
}

// Stereo PCM encoded to adaptive PCM, and what our decoder makes of it.
inline std::vector<BYTE> AdpcmWave(const std::vector<std::int16_t>& stereo, std::vector<std::int16_t>* decoded)
{
    WAVEFORMATEX pcm = Pcm16(2);
    ADPCMWAVEFORMAT a{};
    // With the WFORMATTAG flag the wanted tag is read from the destination, so it has to be set
    // before the call.
    a.wfx.wFormatTag = WAVE_FORMAT_ADPCM;
    acmFormatSuggest(nullptr, &pcm, &a.wfx, sizeof a, ACM_FORMATSUGGESTF_WFORMATTAG);
    HACMSTREAM enc = nullptr, dec = nullptr;
    acmStreamOpen(&enc, nullptr, &pcm, &a.wfx, nullptr, 0, 0, 0);
    acmStreamOpen(&dec, nullptr, &a.wfx, &pcm, nullptr, 0, 0, 0);
    std::vector<BYTE> in = Bytes(stereo);
    DWORD n = 0;
    acmStreamSize(enc, static_cast<DWORD>(in.size()), &n, ACM_STREAMSIZEF_SOURCE);
    std::vector<BYTE> packed(n);
    ACMSTREAMHEADER h{};
    h.cbStruct = sizeof h;
    h.pbSrc = in.data();
    h.cbSrcLength = static_cast<DWORD>(in.size());
    h.pbDst = packed.data();
    h.cbDstLength = n;
    acmStreamPrepareHeader(enc, &h, 0);
    // END marks the last piece of input, so a tail shorter than a block is encoded too.
    acmStreamConvert(enc, &h, ACM_STREAMCONVERTF_END);
    acmStreamUnprepareHeader(enc, &h, 0);
    packed.resize(h.cbDstLengthUsed);
    if (decoded) {
        // Each block yields wSamplesPerBlock stereo frames of four bytes. Dividing first counts
        // whole blocks only.
        std::vector<BYTE> out(packed.size() / a.wfx.nBlockAlign * a.wSamplesPerBlock * 4);
        ACMSTREAMHEADER d{};
        d.cbStruct = sizeof d;
        d.pbSrc = packed.data();
        d.cbSrcLength = static_cast<DWORD>(packed.size());
        d.pbDst = out.data();
        d.cbDstLength = static_cast<DWORD>(out.size());
        acmStreamPrepareHeader(dec, &d, 0);
        acmStreamConvert(dec, &d, 0);
        acmStreamUnprepareHeader(dec, &d, 0);
        decoded->resize(d.cbDstLengthUsed / 2);
        std::memcpy(decoded->data(), out.data(), d.cbDstLengthUsed);
    }
    acmStreamClose(enc, 0);
    acmStreamClose(dec, 0);
    // The whole extended structure goes into the format chunk, because a decoder needs the frames
    // per block, which lie beyond the basic fields.
    return Wave(&a, sizeof a, packed);
}

// The working directory is shared by the whole process, so a test that uses this fixture runs
// inside its own folder and must leave through TearDown.
class AudioFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        AudioUseManualClock(kRate);
        // A fixed seed makes random picks the same on each run.
        SRand(7);
        old = std::filesystem::current_path();
        dir = UniqueTempPath("audio");
        std::filesystem::create_directories(dir + "/data/sounds");
        std::filesystem::current_path(dir);
        LogCreate((dir + "/test.log").c_str());
    }
    void TearDown() override
    {
        // The manager goes first, while its folder still exists; the old directory is restored
        // before the scratch one is deleted, so the process is not left in a removed folder.
        manager.reset();
        std::filesystem::current_path(old);
        std::filesystem::remove_all(dir);
    }

    // The stream closes on return, so the file is complete before a loader opens it.
    void WriteSound(const std::string& name, const std::vector<BYTE>& bytes)
    {
        std::ofstream f(dir + "/data/sounds/" + name, std::ios::binary);
        f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // Created on first use, which lets a test write its files beforehand. Frame calls this too, so
    // running a frame is enough to create it.
    CSoundManager& Manager()
    {
        if (!manager)
            manager = std::make_unique<CSoundManager>(nullptr, false);
        return *manager;
    }

    std::unique_ptr<CConfig> Config(const std::string& text)
    {
        // The last argument makes the string count as the text itself; data_test.cpp passes 0
        // there together with a file name.
        return std::make_unique<CConfig>(text.c_str(), 0, 1);
    }

    // One frame of ms milliseconds: the mixer renders it, then the manager runs.
    std::vector<std::int16_t> Frame(int ms)
    {
        // Two samples per frame: 20 ms is 882 frames and 1764 samples. The division rounds down,
        // so 1 ms gives 44 frames.
        std::vector<std::int16_t> out(static_cast<std::size_t>(kRate) * ms / 1000 * 2);
        AudioRender(out.data(), static_cast<int>(out.size() / 2));
        SoundFrameInput in;
        in.fFrameTime = ms / 1000.0f;
        // The manager runs after rendering, so what it changes here is first heard in the next
        // frame.
        Manager().Frame(in);
        return out;
    }

    // Frames until ms have passed; the left channel of everything rendered.
    std::vector<std::int16_t> Run(int ms, int frameMs = 20)
    {
        std::vector<std::int16_t> left;
        // Time is rounded up to whole frames: 50 ms at 20 ms a frame renders 60 ms.
        for (int t = 0; t < ms; t += frameMs) {
            auto out = Frame(frameMs);
            for (std::size_t i = 0; i < out.size(); i += 2)
                left.push_back(out[i]);
        }
        return left;
    }

    std::string LogText()
    {
        std::ifstream f(dir + "/test.log");
        return std::string(std::istreambuf_iterator<char>(f), {});
    }

    std::filesystem::path old;
    std::string dir;
    std::unique_ptr<CSoundManager> manager;
};

// Counts samples, not frames: interleaved stereo counts both channels, while the left channel from
// Run gives one per frame. With Tone as the source the count is the exact length played.
inline int Sounding(const std::vector<std::int16_t>& x)
{
    int n = 0;
    for (auto v : x)
        n += v != 0;
    return n;
}

} // namespace audiotest
