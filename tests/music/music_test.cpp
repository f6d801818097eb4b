/*
 * Runs the music player in a scratch game folder under a hand-driven clock, so playlist building,
 * volume limits and track restarts are checked without waiting in real time. The fixture makes a
 * temporary folder the working directory first, because the tests and the loader share the
 * relative data/musics path, and restores folder and time source afterwards. Tests drop files
 * there, call LoadMusicPlaylist on a CMCIMusic and read its state. The chosen title lives in the
 * global program settings, which are reset before each test; the clock value is not, so only
 * differences in it count.
 */
#include "engine/Log.h"
#include "engine/MCIMusic.h"
#include "game/MusicPlaylist.h"
#include "game/ProgramSettings.h"

#include <platform/audio.h>
#include <platform/system.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Nanoseconds: tests add milliseconds times 1000000.
std::int64_t g_now = 0;
std::int64_t FakeNow() { return g_now; }

class MusicTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp overwrites the six X characters in place, so this has to be a writable array.
        char base[] = "/tmp/musictest_XXXXXX";
        folder = ::mkdtemp(base);
        previous = std::filesystem::current_path();
        std::filesystem::current_path(folder);
        std::filesystem::create_directories("data/musics");
        LogCreate("kelvor.log");
        AudioUseManualClock(44100);
        g_program = ProgramSettings{};
        oldSource = SetTimeSource(FakeNow);
    }
    void TearDown() override
    {
        SetTimeSource(oldSource);
        // Leave the scratch folder before deleting it, or the process would stand in a removed
        // directory.
        std::filesystem::current_path(previous);
        std::filesystem::remove_all(folder);
    }
    // The content is no audio, so such a file can be listed but not played.
    static void Touch(const std::string& path) { std::ofstream(path) << "not music"; }
    // A track the build generated, copied into the scratch game folder.
    static bool CopyGeneratedTrack(const std::string& as)
    {
        const std::filesystem::path dir = std::filesystem::path(KELVOR_BIN_DIR) / "data" / "musics";
        if (!std::filesystem::exists(dir))
            return false;
        for (const auto& e : std::filesystem::directory_iterator(dir))
            if (e.path().extension() == ".mp3") {
                // Directory order is unspecified, so whichever .mp3 comes first is taken and
                // callers can't expect a particular tune.
                std::filesystem::copy_file(e.path(), "data/musics/" + as);
                return true;
            }
        return false;
    }
    std::string folder;
    std::filesystem::path previous;
    TimeSource oldSource = nullptr;
};

} // namespace

TEST_F(MusicTest, PlaylistListsMp3NamesLowerCasedWithTitlesCutAtTheFirstDot)
{
    Touch("data/musics/Theme.Final.MP3");
    Touch("data/musics/b.mp3");
    Touch("data/musics/notes.txt");
    // A directory with a matching extension must not count, which leaves two entries from four
    // names.
    std::filesystem::create_directories("data/musics/folder.mp3");
    std::snprintf(g_program.szMusicTitle, sizeof g_program.szMusicTitle, "theme");
    CMCIMusic music;
    LoadMusicPlaylist(music);
    ASSERT_EQ(music.playlist.count, 2);
    EXPECT_STREQ(music.playlist[0].path, "data\\musics\\b.mp3");
    EXPECT_STREQ(music.playlist[0].title, "b");
    EXPECT_STREQ(music.playlist[1].path, "data\\musics\\theme.final.mp3");
    EXPECT_STREQ(music.playlist[1].title, "theme");
    EXPECT_EQ(music.currentIndex, 1);
}

TEST_F(MusicTest, ANameTooLongForAnEntryIsNotListed)
{
    // With the 12 characters of "data\musics\" and ".mp3" this makes a path of 262 characters,
    // against 216 for the b name that must still fit.
    const std::string longName(246, 'a');
    Touch("data/musics/" + longName + ".mp3");
    Touch("data/musics/" + std::string(200, 'b') + ".mp3");
    CMCIMusic music;
    LoadMusicPlaylist(music);
    ASSERT_EQ(music.playlist.count, 1);
    EXPECT_EQ(std::string(music.playlist[0].title), std::string(200, 'b'));
}

TEST_F(MusicTest, UnknownTitleFallsBackToTheFirstEntry)
{
    Touch("data/musics/a.mp3");
    std::snprintf(g_program.szMusicTitle, sizeof g_program.szMusicTitle, "gone");
    CMCIMusic music;
    LoadMusicPlaylist(music);
    EXPECT_EQ(music.currentIndex, 0);
    // The fallback also rewrites the setting, so "gone" does not survive the load.
    EXPECT_STREQ(g_program.szMusicTitle, "a");
}

TEST_F(MusicTest, EmptyPlaylistAndStepsThatWrap)
{
    CMCIMusic music;
    LoadMusicPlaylist(music);
    EXPECT_EQ(music.playlist.count, 0);
    // With no entries the step calls must not wrap on a count of zero; the index stays 0.
    music.PlayMusic();
    music.StartNextSound();
    music.StartPrevSound();
    EXPECT_EQ(music.playing, 0);
    EXPECT_EQ(music.currentIndex, 0);
    for (const char* name : {"a", "b", "c", "d", "e"})
        Touch(std::string("data/musics/") + name + ".mp3");
    LoadMusicPlaylist(music);
    // Five entries: back from 0 wraps to 4, and forward from 4 wraps to 0.
    music.StartPrevSound();
    EXPECT_EQ(music.currentIndex, 4);
    music.StartNextSound();
    EXPECT_EQ(music.currentIndex, 0);
    // Damaged files: nothing plays, nothing stays open.
    EXPECT_EQ(music.playing, 0);
}

TEST_F(MusicTest, DisabledOrCdTracksPlayNothing)
{
    CMCIMusic music;
    music.enabled = 0;
    // Disabled music reports success but leaves the path unrecorded; the refused CD track below is
    // recorded, in lower case.
    EXPECT_TRUE(music.PlayMusic("data\\musics\\x.mp3"));
    EXPECT_STREQ(music.currentPath, "");
    music.enabled = 1;
    EXPECT_FALSE(music.PlayMusic("Track01.CDA"));
    EXPECT_STREQ(music.currentPath, "track01.cda");
    EXPECT_EQ(music.playing, 0);
}

TEST_F(MusicTest, VolumesAreGainsOfTheGamesOwnLines)
{
    CMCIMusic music;
    ASSERT_TRUE(music.hasSynth && music.hasWave);
    music.SetMIDIVolume(0.5f);
    EXPECT_NEAR(music.GetMIDIVolume(), 0.5f, 1e-4f);
    EXPECT_NEAR(AudioLineGain(AUDIO_LINE_SYNTH), 0.5f, 1e-3f);
    music.SetWaveVolume(-3.0f);
    EXPECT_EQ(music.GetWaveVolume(), 0.0f);
    // NaN fails every ordered comparison, so a plain range check could let it through; the gain
    // must still read 0.
    music.SetWaveVolume(NAN);
    EXPECT_EQ(music.GetWaveVolume(), 0.0f);
    music.SetWaveVolume(7.0f);
    EXPECT_EQ(music.GetWaveVolume(), 1.0f);
}

TEST_F(MusicTest, GeneratedTrackPlaysAndStartsAgainAtItsEnd)
{
    if (!CopyGeneratedTrack("tune.mp3"))
        GTEST_SKIP() << "no generated music";
    // Gain belongs to the line, not to the player, so it is set here to keep the loudness check
    // independent of other tests.
    AudioSetLineGain(AUDIO_LINE_SYNTH, 1.0f);
    Monitor::CRegistrator<CFrameListener> frames;
    // The player registers itself with the listener list, which is declared first so that it
    // outlives the player.
    CMCIMusic music(&frames);
    EXPECT_TRUE(frames.Contains(&music));
    LoadMusicPlaylist(music);
    music.repeatAtEnd = 1;
    music.PlayMusic();
    ASSERT_EQ(music.playing, 1);
    const int length = music.remaining;
    EXPECT_GT(length, 20000);
    EXPECT_LT(length, 200000);
    // Two seconds in, the music is audible.
    std::vector<float> out(44100 * 2 * 2);
    AudioRenderFloat(out.data(), 44100 * 2);
    double energy = 0;
    for (float v : out)
        energy += v * v;
    EXPECT_GT(std::sqrt(energy / out.size()), 0.01);

    // Rendering did not move this clock, so exactly 1000 ms are left after the step.
    g_now += static_cast<std::int64_t>(length - 1000) * 1000000;
    frames.Process();
    EXPECT_EQ(music.remaining, 1000);
    // This lands 1000 ms past the end. The restart counts from the frame that notices it, so the
    // full length remains, not length minus 1000.
    g_now += 2000LL * 1000000;
    frames.Process();
    EXPECT_EQ(music.playing, 1);
    EXPECT_EQ(music.remaining, length); // opened again from the start
    EXPECT_TRUE(music.StopMusic());
    EXPECT_EQ(music.playing, 0);
}
