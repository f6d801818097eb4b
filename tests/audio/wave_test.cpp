// Reading WAVE files: damaged and truncated images give a clear refusal or
// a bounded result, never a read outside the image.
#include "AudioFixture.h"

#include "engine/Sound.h"

using namespace audiotest;

namespace {

// The intact image has a 44-byte header and 200 bytes of audio, 100 mono samples. The cases below
// rely on this layout: the RIFF size is at 4, the fmt size at 16 and the data size at 40.
std::vector<BYTE> Good()
{
    return PcmWave(Tone(100));
}

// Overwrites four bytes without a bounds check, so the caller must keep at + 4 inside the image.
void Set32(std::vector<BYTE>& b, std::size_t at, DWORD v)
{
    std::memcpy(b.data() + at, &v, 4);
}

TEST(ParseWave, DamagedImages)
{
    // Sizes that claim too much are cut to what is present: 51 bytes left after the header give
    // 51. A RIFF size of 30 ends the file at byte 38, inside the data chunk's header, so no audio
    // is found.
    struct Case {
        const char* what;
        std::function<void(std::vector<BYTE>&)> damage;
        bool ok;
        DWORD audio;
    } cases[] = {
        {"intact", [](std::vector<BYTE>&) {}, true, 200},
        {"RIFF size past the end", [](std::vector<BYTE>& b) { Set32(b, 4, 0x7FFFFFFF); }, true, 200},
        {"RIFF size short of the data", [](std::vector<BYTE>& b) { Set32(b, 4, 30); }, false, 0},
        {"data larger than the file", [](std::vector<BYTE>& b) { Set32(b, 40, 100000); }, true, 200},
        {"cut inside the data", [](std::vector<BYTE>& b) { b.resize(44 + 51); }, true, 51},
        {"cut inside a chunk header", [](std::vector<BYTE>& b) { b.resize(40); }, false, 0},
        {"fmt chunk of 14 bytes", [](std::vector<BYTE>& b) { Set32(b, 16, 14); }, false, 0},
        {"fmt size past the end", [](std::vector<BYTE>& b) { Set32(b, 16, 0xFFFFFFF0); }, false, 0},
        {"not WAVE", [](std::vector<BYTE>& b) { b[8] = 'A'; }, false, 0},
        {"not RIFF", [](std::vector<BYTE>& b) { b[0] = 'X'; }, false, 0},
        {"header only", [](std::vector<BYTE>& b) { b.resize(12); }, false, 0},
    };
    for (const Case& c : cases) {
        std::vector<BYTE> b = Good();
        c.damage(b);
        WaveImage w;
        EXPECT_EQ(ParseWave(b.data(), b.size(), w), c.ok) << c.what;
        // A refused image must also leave the audio size at 0.
        EXPECT_EQ(w.audioSize, c.audio) << c.what;
        if (w.audio) {
            EXPECT_LE(w.audio + w.audioSize, b.data() + b.size()) << c.what;
        }
    }
}

TEST(ParseWave, WalksOddChunksAndTakesTheFirstOfEach)
{
    WAVEFORMATEX f = Pcm16(1);
    std::vector<BYTE> b = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'};
    BYTE odd[3] = {1, 2, 3};
    // Without skipping the pad byte the reader would look for "fmt " one byte too early.
    Chunk(b, "LIST", odd, 3); // padded to an even size
    Chunk(b, "fmt ", &f, 16);
    std::vector<BYTE> audio = Bytes({5, 6, 7});
    Chunk(b, "data", audio.data(), 6);
    // A second data chunk of 2 bytes must not replace or extend the first one of 6.
    Chunk(b, "data", audio.data(), 2);
    // The RIFF size leaves out its own 8-byte header and is known only once all chunks are in
    // place.
    DWORD riff = static_cast<DWORD>(b.size() - 8);
    std::memcpy(b.data() + 4, &riff, 4);
    WaveImage w;
    ASSERT_TRUE(ParseWave(b.data(), b.size(), w));
    EXPECT_EQ(w.audioSize, 6u);
    EXPECT_EQ(w.format.nChannels, 1);
    // cbSize lies beyond the first 16 bytes of the format, so it must be zeroed and not left
    // unset.
    EXPECT_EQ(w.format.cbSize, 0); // a 16-byte block
}

TEST(ParseWave, FuzzedImagesStayInside)
{
    // A fixed seed makes a failing round repeatable.
    SRand(99);
    std::vector<BYTE> base = Good();
    for (int round = 0; round < 3000; ++round) {
        std::vector<BYTE> b = base;
        int edits = 1 + Rand() % 6;
        for (int e = 0; e < edits; ++e)
            b[static_cast<std::size_t>(Rand()) % b.size()] = static_cast<BYTE>(Rand());
        // About a third of the rounds also cut the image, possibly down to nothing.
        if (Rand() % 3 == 0)
            b.resize(static_cast<std::size_t>(Rand()) % b.size());
        WaveImage w;
        // Either answer is accepted for a damaged image. If it is taken, its audio must lie wholly
        // inside the bytes given.
        if (ParseWave(b.data(), b.size(), w)) {
            ASSERT_GE(w.audio, b.data());
            ASSERT_LE(w.audio + w.audioSize, b.data() + b.size());
        }
    }
}

} // namespace
