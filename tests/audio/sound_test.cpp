// Static sounds and streams driven frame by frame through the manager.
#include "AudioFixture.h"

#include "engine/Sound.h"
#include "engine/SoundStream.h"

using namespace audiotest;

namespace {

class SoundTest : public AudioFixture {};

// The two entries name the file in different case and must still count as the same sound.
TEST_F(SoundTest, EqualDescriptionsShareOneLoad)
{
    WriteSound("a.wav", PcmWave(Tone(4410)));
    auto cfg = Config("[one]\nfname = a.wav\n[two]\nfname = A.WAV\n");
    Manager();
    CSound first, second;
    ASSERT_TRUE(first.Load(*cfg, "one"));
    std::filesystem::remove(dir + "/data/sounds/a.wav"); // the second never reads it
    ASSERT_TRUE(second.Load(*cfg, "two"));
    // 4410 frames at 44100 Hz are 100 ms.
    EXPECT_EQ(second.iLength, 100);
    // The same block: a change through one buffer sounds in the other.
    void *p1, *p2;
    DWORD n1, n2;
    first.pBuffer->Lock(0, 2, &p1, &n1, &p2, &n2, 0);
    std::int16_t v = -1234;
    std::memcpy(p1, &v, 2);
    first.pBuffer->Unlock(p1, n1, p2, n2);
    second.Play();
    // The value was written through the first sound's buffer. Hearing it as the first sample of
    // the second proves a shared block, not an equal copy.
    EXPECT_EQ(Frame(10)[0], -1234);
}

// Each file fails for a different reason: no such file, zero channels, a format tag that is not
// accepted, a block size that does not fit the channels, and an image that ends inside the fmt
// header.
TEST_F(SoundTest, MissingOrDamagedFilesLeaveTheSoundSilent)
{
    WAVEFORMATEX zero = Pcm16(1);
    zero.nChannels = 0;
    WriteSound("zero.wav", Wave(&zero, 16, Bytes(Tone(100))));
    WAVEFORMATEX other = Pcm16(1);
    other.wFormatTag = 0x55;
    WriteSound("other.wav", Wave(&other, 16, Bytes(Tone(100))));
    WAVEFORMATEX odd = Pcm16(2);
    // Two channels of 16 bits need a block of 4 bytes, so 3 contradicts the other fields.
    odd.nBlockAlign = 3;
    WriteSound("odd.wav", Wave(&odd, 16, Bytes(Tone(100))));
    WriteSound("short.wav", {'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'A', 'V', 'E', 'f', 'm', 't'});
    Manager();
    for (const char* name : {"none.wav", "zero.wav", "other.wav", "odd.wav", "short.wav"}) {
        CSound s;
        EXPECT_FALSE(s.Create(name, false)) << name;
        EXPECT_EQ(s.pBuffer, nullptr);
        // A sound that failed to load has a null buffer, and its owner may go on calling Play and
        // Update on it.
        s.Play();
        s.Update(20, 0);
    }
    EXPECT_EQ(Manager().sounds.count, 0);
    EXPECT_NE(LogText().find("none.wav"), std::string::npos);
}

TEST_F(SoundTest, LoopCountPlaysThreeLengthsThenRunsOut)
{
    WriteSound("loop.wav", PcmWave(Tone(4410))); // 100 ms
    auto cfg = Config("[s]\nfname = loop.wav\nloopmode = yes\nloopcount = 3\n");
    Manager();
    CSound s;
    ASSERT_TRUE(s.Load(*cfg, "s"));
    // Link is given the address of a local, so the Unlink at the end has to come while s still
    // exists.
    Manager().Link(&s);
    s.Play();
    // Three passes take 300 ms of the 600 ms run, so a fourth would have room to show in the
    // count.
    auto left = Run(600, 20);
    // Three whole passes, give or take one frame of counting.
    EXPECT_EQ(Sounding(left), 3 * 4410);
    EXPECT_FALSE(s.IsPlaying());
    Manager().Unlink(&s);
}

// The run lasts 3000 * 20 ms = 60 s. Even if every wait took the full 5000 ms and every play four
// passes of 10 ms, more than ten plays would fit, so the lower bound holds for any random
// sequence.
TEST_F(SoundTest, RandomReplaysWaitAndPlayOneToFourPasses)
{
    WriteSound("r.wav", PcmWave(Tone(441)));
    auto cfg = Config("[s]\nfname = r.wav\nrandom = 5000\nloopcount = 4\nloopmode = yes\n");
    Manager();
    CSound s;
    ASSERT_TRUE(s.Load(*cfg, "s"));
    int silentMs = 0, plays = 0;
    bool was = false;
    // was is taken after the body, so at the next Frame it holds the state before the update and a
    // start shows as false turning to true.
    for (int frame = 0; frame < 3000; ++frame, was = s.IsPlaying()) {
        Frame(20); // the manager updates the listed sound
        if (!was && s.IsPlaying()) {
            ++plays;
            // The extra 40 ms are two frames, since waiting is measured in steps of 20 ms.
            EXPECT_LE(silentMs, 5000 + 40);
            // Read in the frame in which the play starts. One pass is 10 ms, so a remaining time
            // of 40 means four passes.
            int passes = s.iRemainingTime / s.iLength;
            EXPECT_GE(passes, 1);
            EXPECT_LE(passes, 4);
            silentMs = 0;
        } else if (!s.IsPlaying()) {
            silentMs += 20;
        }
    }
    EXPECT_GE(plays, 10);
}

TEST_F(SoundTest, SpaceSoundsOnlyRunInSpaceEpisodes)
{
    WriteSound("hum.wav", PcmWave(Tone(441)));
    auto cfg = Config("[s]\nfname = hum.wav\nspace = yes\nautorun = yes\n");
    Manager();
    CSound s;
    ASSERT_TRUE(s.Load(*cfg, "s"));
    // Play is not called in this test: autorun lets Update start the sound, and the episode number
    // decides whether it may. Episodes 0 and 1 hold it back through ten updates, while a single
    // update in episode 2 starts it.
    for (int episode : {0, 1}) {
        for (int i = 0; i < 10; ++i)
            s.Update(20, episode);
        EXPECT_FALSE(s.IsPlaying());
    }
    s.Update(20, 2);
    EXPECT_TRUE(s.IsPlaying());
}

TEST_F(SoundTest, PauseStopsWhereItIsAndResumes)
{
    WriteSound("p.wav", PcmWave(Tone(44100)));
    Manager();
    CSound s;
    ASSERT_TRUE(s.Create("p.wav", false));
    s.Play();
    Frame(100);
    s.Pause(false); // playing: stops in place, stays unpaused
    EXPECT_FALSE(s.bPaused);
    // No frame runs after the pause, so the status is fetched by hand before IsPlaying is asked.
    s.FetchStatus();
    EXPECT_FALSE(s.IsPlaying());
    DWORD pos;
    s.pBuffer->GetCurrentPosition(&pos, nullptr);
    // 100 ms are 4410 frames of 2 bytes. The position is the same at the end of the test, because
    // nothing is rendered after this and neither Play nor Pause rewinds.
    EXPECT_EQ(pos, 4410u * 2);
    s.Play();
    s.Pause(true);
    EXPECT_TRUE(s.bPaused);
    s.Pause(false); // resumes from where it stopped
    s.FetchStatus();
    EXPECT_TRUE(s.IsPlaying());
    s.pBuffer->GetCurrentPosition(&pos, nullptr);
    EXPECT_EQ(pos, 4410u * 2);
}

// The stream's output, frame after frame, is its file's audio exactly:
// refills across the ring's wrap, no stale second, the tail to its end.
TEST_F(SoundTest, StreamPlaysItsWholeFileThroughTheRing)
{
    const int frames = kRate * 5 / 2; // 2.5 s: more than two rings of mono
    std::vector<std::int16_t> tone = Tone(frames * 2, 1);
    tone.resize(frames);
    WAVEFORMATEX f = Pcm16(1);
    // The 4000 bytes of the LIST chunk would read as 2000 non-zero samples, so a stream that ran
    // past its data chunk would show in the count below.
    WriteSound("pcm.wav", Wave(&f, 16, Bytes(tone), {{"LIST", std::vector<BYTE>(4000, 0x55)}}));
    auto cfg = Config("[s]\nfname = pcm.wav\n");
    Manager();
    CSoundStream s;
    ASSERT_TRUE(s.Load(*cfg, "s"));
    s.Play();
    // 4 s are rendered for 2.5 s of audio, which leaves room to see that the stream stops and does
    // not repeat its ring.
    auto left = Run(4000, 20);
    ASSERT_GE(left.size(), tone.size());
    for (int i = 0; i < frames; ++i)
        ASSERT_EQ(left[i], tone[i]) << "frame " << i;
    EXPECT_EQ(Sounding(left), frames); // then silence: the LIST chunk is not audio
    EXPECT_FALSE(s.IsPlaying());
}

// ADPCM loses detail, so the output is compared with the samples AdpcmWave hands back as decoded
// and not with the source. Both channels are checked, in interleaved order.
TEST_F(SoundTest, AdpcmStreamMatchesTheDecoder)
{
    std::vector<std::int16_t> stereo(kRate * 3 * 2);
    for (std::size_t i = 0; i < stereo.size(); ++i)
        stereo[i] = static_cast<std::int16_t>(8000 * std::sin(i * 0.003) + 500);
    std::vector<std::int16_t> decoded;
    WriteSound("a.wav", AdpcmWave(stereo, &decoded));
    Manager();
    CSoundStream s;
    ASSERT_TRUE(s.Open("a.wav", false));
    s.Play();
    std::vector<std::int16_t> all;
    for (int t = 0; t < 4000; t += 20) {
        auto out = Frame(20);
        all.insert(all.end(), out.begin(), out.end());
    }
    ASSERT_GE(all.size(), decoded.size());
    for (std::size_t i = 0; i < decoded.size(); ++i)
        ASSERT_EQ(all[i], decoded[i]) << "sample " << i;
}

// A loop count of 2 plays the file twice and then ends, while a count of 0 repeats without end.
TEST_F(SoundTest, StreamLoopCounts)
{
    WriteSound("s.wav", PcmWave(Tone(kRate / 2))); // 0.5 s
    auto cfg = Config("[twice]\nfname = s.wav\nloopmode = yes\nloopcount = 2\n"
                      "[ever]\nfname = s.wav\nloopmode = yes\nloopcount = 0\n");
    Manager();
    CSoundStream twice, ever;
    ASSERT_TRUE(twice.Load(*cfg, "twice"));
    ASSERT_TRUE(ever.Load(*cfg, "ever"));
    twice.Play();
    // Two passes of 22050 frames make 44100, equal to kRate. The 3 s rendered would hold six
    // passes if the count were ignored.
    auto left = Run(3000, 20);
    // Two passes; a restart may cost up to a frame of silence in between.
    EXPECT_EQ(Sounding(left), kRate);
    EXPECT_FALSE(twice.IsPlaying());
    ever.Play();
    // 5 s is ten times the length of the file, so only an endless loop is still playing
    // afterwards.
    Run(5000, 20);
    EXPECT_TRUE(ever.IsPlaying());
    ever.Stop();
}

// Played again while paused, a stream or a counted loop runs as any other.
TEST_F(SoundTest, PlayingAPausedSoundStartsItAfresh)
{
    WriteSound("s.wav", PcmWave(Tone(kRate / 2))); // 0.5 s
    auto cfg = Config("[s]\nfname = s.wav\n");
    Manager();
    CSoundStream stream;
    ASSERT_TRUE(stream.Load(*cfg, "s"));
    stream.Play();
    Frame(100);
    stream.Pause(true);
    // Play on a paused stream must also clear the pause, otherwise the stream would sound without
    // being refilled or ended.
    stream.Play();
    EXPECT_FALSE(stream.bPaused);
    Run(2000, 20);
    EXPECT_FALSE(stream.IsPlaying()); // refilled and ran out, no endless ring

    CSound sound;
    ASSERT_TRUE(sound.Create("s.wav", false));
    sound.Play(true, 2);
    Frame(100);
    sound.Pause(true);
    sound.Play(true, 2);
    // Two passes take 1 s, so the 2 s run goes well past the end of a correctly counted loop.
    Run(2000, 20);
    sound.FetchStatus();
    EXPECT_FALSE(sound.IsPlaying()); // two passes, then the end
}

TEST_F(SoundTest, DamagedStreamsStaySilent)
{
    WAVEFORMATEX other = Pcm16(2);
    other.wFormatTag = 0x55;
    WriteSound("other.wav", Wave(&other, 16, Bytes(Tone(1000))));
    WriteSound("short.wav", {'R', 'I', 'F', 'F', 9, 9, 9, 9, 'W', 'A', 'V', 'E'});
    std::vector<std::int16_t> decoded;
    auto adpcm = AdpcmWave(std::vector<std::int16_t>(kRate * 2, 1000), &decoded);
    // The edits begin at byte 120 and leave the front of the image as it was, because Open is
    // expected to accept this file.
    for (std::size_t i = 120; i < adpcm.size(); i += 97)
        adpcm[i] = 0xEE; // damaged predictors and steps
    WriteSound("broken.wav", adpcm);
    auto cut = AdpcmWave(std::vector<std::int16_t>(kRate * 2, 1000), nullptr);
    cut.resize(cut.size() - 3000); // the data chunk claims more than is there
    WriteSound("cut.wav", cut);
    Manager();
    // These files must be refused at Open, and Play and Process on the closed stream must then do
    // nothing harmful.
    for (const char* name : {"other.wav", "short.wav", "missing.wav"}) {
        CSoundStream s;
        EXPECT_FALSE(s.Open(name, false)) << name;
        s.Play();
        s.Process();
    }
    // These files open, and the damage is met only while playing. The audio is 1 s long, so within
    // 3 s the stream must have come to an end by itself.
    for (const char* name : {"broken.wav", "cut.wav"}) {
        CSoundStream s;
        ASSERT_TRUE(s.Open(name, false)) << name;
        s.Play();
        Run(3000, 20);
        EXPECT_FALSE(s.IsPlaying()) << name;
    }
}

} // namespace
