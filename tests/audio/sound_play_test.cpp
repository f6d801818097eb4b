// The sound-play tool renders sounds of the shipped list into a WAVE file.
#include "AudioFixture.h"

#include "engine/Sound.h"

#include "../RunTool.h"

using namespace audiotest;

namespace {

TEST(SoundPlay, RendersSlotsAndStreamsByKey)
{
    std::string out = UniqueTempPath("render") + ".wav";
    // One run mixes both kinds of key, a sound slot and a stream, into a single file.
    ASSERT_EQ(RunTool("sound-play", "--out '" + out + "' snd_hit stream_victory_space"), 0);
    std::ifstream f(out, std::ios::binary);
    std::vector<BYTE> bytes((std::istreambuf_iterator<char>(f)), {});
    WaveImage w;
    ASSERT_TRUE(ParseWave(bytes.data(), bytes.size(), w));
    EXPECT_EQ(w.format.nChannels, 2);
    EXPECT_EQ(w.format.nSamplesPerSec, 44100u);
    // A frame is two 16-bit channels, so 4 bytes.
    double seconds = w.audioSize / 4.0 / 44100;
    EXPECT_GT(seconds, 5.0); // the tune runs to its end
    EXPECT_LT(seconds, 30.0);
    std::vector<std::int16_t> samples(w.audioSize / 2);
    std::memcpy(samples.data(), w.audio, samples.size() * 2);
    // More than half of the samples must sound, so a file of the right length filled with silence
    // fails.
    EXPECT_GT(Sounding(samples), static_cast<int>(samples.size() / 2));
    std::remove(out.c_str());

    std::string keys;
    ASSERT_EQ(RunTool("sound-play", "--list", &keys), 0);
    // The sample of keys covers several name prefixes found in the list.
    for (const char* key : {"snd_ship_place", "stream_intro_space", "amb_gulls", "sea_calm"})
        EXPECT_NE(keys.find(key), std::string::npos) << key;
    // Without any key the tool must report failure through its exit code.
    EXPECT_NE(RunTool("sound-play", ""), 0);
}

} // namespace
