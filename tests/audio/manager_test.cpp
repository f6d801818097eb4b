// The sound manager: slots, clones, volumes, loading and the CD glue.
#include "AudioFixture.h"

#include "engine/CDPlayer.h"
#include "engine/Device.h"
#include "engine/Sound.h"
#include "engine/SoundStream.h"

using namespace audiotest;

namespace {

// Loading is kept apart from SetUp because some tests need a manager with nothing in it.
class ManagerTest : public AudioFixture {
protected:
    void LoadSet()
    {
        // 4410 frames are 100 ms; the frame lengths in the tests below are chosen around that.
        WriteSound("a.wav", PcmWave(Tone(4410)));
        WriteSound("s.wav", PcmWave(Tone(4410)));
        // One entry for each case: a plain sound, a looped one, a file that is never written, a
        // stream, and two autorun ambient sounds of which only the one with "space = yes" joins
        // the space list. Three keys share the [tune] section.
        cfg = Config("[static_sounds]\n"
                     "snd_hit = hit\n"
                     "snd_hit_space = hit_space\n"
                     "snd_shoot = looped\n"
                     "snd_miss = nofile\n"
                     "stream_victory = tune\n"
                     "amb_waves = waves\n"
                     "amb_hum = hum_space\n"
                     "[background_sounds]\n"
                     "one = tune\n"
                     "two = tune\n"
                     "[hit]\nfname = a.wav\n"
                     "[hit_space]\nfname = s.wav\n"
                     "[looped]\nfname = a.wav\nloopmode = yes\nloopcount = 3\n"
                     "[nofile]\nfname = gone.wav\n"
                     "[tune]\nfname = s.wav\n"
                     "[waves]\nfname = a.wav\nautorun = yes\n"
                     "[hum_space]\nfname = s.wav\nspace = yes\nautorun = yes\n");
        Manager().LoadStaticSounds(*cfg, "static_sounds");
        Manager().LoadBackgroundSounds(*cfg, "background_sounds");
    }
    // Kept as a member so that a test can load from it a second time.
    std::unique_ptr<CConfig> cfg;
};

TEST_F(ManagerTest, LoadsSlotsStreamsAmbientAndBackground)
{
    LoadSet();
    CSoundManager& m = Manager();
    ASSERT_TRUE(m.bInitialised);
    EXPECT_NE(m.pSlots[SND_HIT]->pBuffer, nullptr);
    EXPECT_NE(m.pSlots[SND_MISS], nullptr);
    EXPECT_EQ(m.pSlots[SND_MISS]->pBuffer, nullptr); // missing file: silent, not fatal
    // A slot without a buffer still hands back its sound, so callers get the same answer as for
    // one that plays.
    EXPECT_EQ(m.PlaySlot(SND_MISS, true), m.pSlots[SND_MISS]);
    EXPECT_NE(m.pStreamSlots[STREAM_VICTORY]->pBuffer, nullptr);
    EXPECT_EQ(m.seaSounds.count, 1);
    EXPECT_EQ(m.spaceSounds.count, 1);
    EXPECT_EQ(m.background.count, 2);
    // The victory stream and the two background streams: each key gets its own object although all
    // three name one section.
    EXPECT_EQ(m.streams.count, 3);
    EXPECT_EQ(m.streamRegistry.count, 3);
    std::string log = LogText();
    EXPECT_NE(log.find("Create dynamic Sound: [waves]-[amb_waves]"), std::string::npos);
    EXPECT_NE(log.find("Create dynamic Sound: [hum_space]-[amb_hum]"), std::string::npos);
    // Out-of-range slots are refused.
    EXPECT_EQ(m.PlaySlot(-1, true), nullptr);
    EXPECT_EQ(m.PlaySlot(STATIC_SLOT_COUNT, true), nullptr);
    EXPECT_EQ(m.PlayStream(STREAM_SLOT_COUNT), nullptr);
    EXPECT_EQ(m.CloneSlot(99), nullptr);
    // Replacing a slot deletes the sound that was there.
    m.LoadStaticSounds(*cfg, "static_sounds");
    // Slots and streams are replaced, so the stream count stays at 3, but ambient sounds are added
    // to their list on each load.
    EXPECT_EQ(m.seaSounds.count, 2);
    EXPECT_EQ(m.streams.count, 3);
}

TEST_F(ManagerTest, BusySlotsAreClonedOrRestarted)
{
    LoadSet();
    CSoundManager& m = Manager();
    m.DeleteDynamicSounds(); // the ambient autorun sound would mix in
    EXPECT_EQ(m.seaSounds.count + m.spaceSounds.count, 0);
    CSound* first = m.PlaySlot(SND_HIT, true);
    ASSERT_EQ(first, m.pSlots[SND_HIT]);
    // Halfway through the 100 ms sound, so the slot is busy when it is played again.
    Frame(50);
    CSound* second = m.PlaySlot(SND_HIT, true);
    ASSERT_NE(second, nullptr);
    EXPECT_NE(second, first);
    EXPECT_EQ(m.clones.count, 1);
    EXPECT_EQ(m.PlaySlot(SND_HIT, false), nullptr); // busy and no copy allowed
    // Two voices overlap: the copy started 50 ms into the first.
    auto out = Frame(20);
    // Frame 2205 of the tone is 1000 + 81686 % 9000 = 1686 and frame 0 is 1101, so the sum is
    // 2787. An exact match also shows that both voices play at full volume.
    EXPECT_EQ(out[0], Tone(4410)[2205] + Tone(4410)[0]);
    // The copy has 80 ms left after the frame above, so 100 ms takes it past its end and gives the
    // manager a frame to collect it.
    Run(100);
    EXPECT_EQ(m.clones.count, 0); // reclaimed the frame after it ended

    CSound* space = m.PlaySlot(SND_HIT_SPACE, true);
    Frame(50);
    EXPECT_EQ(m.PlaySlot(SND_HIT_SPACE, true), space); // restarted, not copied
    EXPECT_EQ(m.clones.count, 0);
    // A start value other than 0, so the check fails if the position is not written.
    DWORD pos = 99;
    space->pBuffer->GetCurrentPosition(&pos, nullptr);
    EXPECT_EQ(pos, 0u);
}

TEST_F(ManagerTest, PlaySlotWithoutALoopFlagPlaysOnce)
{
    LoadSet();
    CSoundManager& m = Manager();
    m.DeleteDynamicSounds();
    m.PlaySlot(SND_SHOOT, false);
    auto left = Run(1000);
    // The tone has no zero samples, so 4410 means exactly one pass, although the section asks for
    // looping.
    EXPECT_EQ(Sounding(left), 4410);
    m.PlaySlot(SND_SHOOT, false, true);
    left = Run(1000);
    // With the third argument set, the section's loopcount of 3 applies: 13230 frames, or 300 ms
    // of the second rendered.
    EXPECT_EQ(Sounding(left), 3 * 4410);
}

TEST_F(ManagerTest, EffectsVolumeZeroStopsEverything)
{
    LoadSet();
    CSoundManager& m = Manager();
    m.PlaySlot(SND_HIT, true);
    m.PlayStream(STREAM_VICTORY);
    Frame(20);
    EXPECT_TRUE(m.IsAnyStreamPlaying());
    m.SetSoundVolume(0.0f);
    EXPECT_FALSE(m.bSoundsEnabled);
    EXPECT_FALSE(m.IsAnyStreamPlaying());
    // 80 ms of the hit were still to come, so silence here means it was really stopped.
    EXPECT_EQ(Sounding(Run(100)), 0);
    EXPECT_EQ(m.PlaySlot(SND_HIT, true), nullptr);
    m.SetSoundVolume(0.5f);
    EXPECT_TRUE(m.bSoundsEnabled);
    EXPECT_FALSE(m.pSlots[SND_HIT]->IsPlaying()); // nothing restarts by itself
    EXPECT_FALSE(m.IsAnyStreamPlaying());
    // Autorun sounds are started again by the manager's frame, not by the volume call.
    Frame(20);
    EXPECT_TRUE(m.seaSounds[0]->IsPlaying()); // except the ambient autorun sound
}

TEST_F(ManagerTest, VolumeMapping)
{
    CSoundManager& m = Manager();
    struct Case {
        float v;
        LONG hundredths;
        bool enabled;
        // The table fits -5000 * (1 - v) with v clamped to 0..1 and the fraction dropped: 0.02
        // gives -4900 and 0.0011 gives -4994. Sound is still off at 0.001 and on at 0.0011, though
        // both read back as 0.
        float back;
    } cases[] = {
        {1.0f, 0, true, 1.0f},     {0.5f, -2500, true, 0.5f}, {0.0f, -5000, false, 0.0f},
        {0.001f, -4995, false, 0.0f}, {0.0011f, -4994, true, 0.0f}, {1.5f, 0, true, 1.0f},
        {-1.0f, -5000, false, 0.0f}, {0.02f, -4900, true, 0.02f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(VolumeToHundredths(c.v), c.hundredths) << c.v;
        EXPECT_TRUE(m.SetSoundVolume(c.v));
        EXPECT_EQ(m.bSoundsEnabled, c.enabled) << c.v;
        // Attenuations are 0 or below, so 1 shows up if GetVolume writes nothing.
        LONG primary = 1;
        m.pPrimary->GetVolume(&primary);
        EXPECT_EQ(primary, c.hundredths) << c.v;
        EXPECT_NEAR(m.GetSoundVolume(), c.back, 1e-4) << c.v;
    }
    // The master volume is our own output's gain.
    EXPECT_TRUE(m.SetMasterVolume(0.25f));
    EXPECT_NEAR(m.GetMasterVolume(), 0.25f, 1e-4);
    EXPECT_NEAR(AudioLineGain(AUDIO_LINE_SPEAKERS), 0.25f, 1e-4);
    // Values above 1 are clamped, so the gain cannot go past full.
    m.SetMasterVolume(3.0f);
    EXPECT_NEAR(m.GetMasterVolume(), 1.0f, 1e-4);
    // Without a CD player the music volume reads 0 and sets the background.
    EXPECT_EQ(m.GetMusicVolume(), 0.0f);
}

TEST_F(ManagerTest, MusicVolumeSetsBackgroundStreamsOnly)
{
    LoadSet();
    CSoundManager& m = Manager();
    m.SetMusicVolume(0.5f);
    for (CSoundStream* s : m.background) {
        LONG v = 1;
        s->pBuffer->GetVolume(&v);
        EXPECT_EQ(v, -2500);
    }
    LONG v = 1;
    m.pStreamSlots[STREAM_VICTORY]->pBuffer->GetVolume(&v);
    // 0 is full volume: this stream plays the same file as the background ones but is not in the
    // background list.
    EXPECT_EQ(v, 0);
}

TEST_F(ManagerTest, QualityAndAlgorithmChangeOnlyOnNewValues)
{
    LoadSet();
    CSoundManager& m = Manager();
    // True means that something changed. The manager starts at quality 2, so asking for 2 is no
    // change, and neither is 7 once clamped.
    EXPECT_FALSE(m.SetQuality(2));
    EXPECT_FALSE(m.SetQuality(7)); // clamped to 2
    EXPECT_TRUE(m.SetQuality(-3)); // clamped to 0
    WAVEFORMATEX f{};
    m.pPrimary->GetFormat(&f, sizeof f, nullptr);
    EXPECT_EQ(f.nSamplesPerSec, 11025u);
    // The algorithm starts at 0, and -1 is clamped to it, so neither call rebuilds the buffers.
    EXPECT_FALSE(m.Set3DAlgorithm(0));
    EXPECT_FALSE(m.Set3DAlgorithm(-1));
    m.PlaySlot(SND_HIT, true);
    Frame(20);
    // Makes a clone on purpose, so that its removal by the rebuild can be seen.
    m.PlaySlot(SND_HIT, true);
    EXPECT_EQ(m.clones.count, 1);
    EXPECT_TRUE(m.Set3DAlgorithm(9)); // clamped to 3: buffers rebuilt, clones gone
    EXPECT_EQ(m.i3DAlgorithm, 3);
    EXPECT_EQ(m.clones.count, 0);
    EXPECT_NE(m.pSlots[SND_HIT]->pBuffer, nullptr);
    EXPECT_NE(m.pSlots[SND_SHOOT]->pBuffer, nullptr);
    EXPECT_EQ(m.pSlots[SND_MISS]->pBuffer, nullptr);
}

// A looping sound plays on in its rebuilt buffer; one that had ended stays quiet.
TEST_F(ManagerTest, LoopingSoundsPlayOnAcrossAnAlgorithmChange)
{
    LoadSet();
    CSoundManager& m = Manager();
    // This copy belongs to the caller and is not in the clones list, so the algorithm change
    // rebuilds it instead of deleting it. It is destroyed at the end of the test body, before
    // TearDown takes the manager away.
    std::unique_ptr<CSound> fire(m.CloneSlot(SND_HIT));
    ASSERT_NE(fire, nullptr);
    fire->Play(true, 0);
    m.PlaySlot(SND_HIT, false);
    // Twice the sound's length: the slot's single pass is over, while the looping copy is still
    // going.
    Run(200);
    ASSERT_TRUE(m.Set3DAlgorithm(1));
    // No frame has run since the change, so the copy's status is fetched by hand before it is
    // asked.
    fire->FetchStatus();
    EXPECT_TRUE(fire->IsPlaying());
    EXPECT_FALSE(m.pSlots[SND_HIT]->IsPlaying()); // played out before the change
    EXPECT_GT(Sounding(Run(100)), 0);
}

TEST_F(ManagerTest, BackgroundStreams)
{
    CSoundManager& m = Manager();
    // Called before LoadSet on purpose, while there is nothing to pick from.
    m.PlayRandomBackground(); // empty list: nothing
    EXPECT_FALSE(m.IsBackgroundPlaying());
    LoadSet();
    m.PlayRandomBackground();
    EXPECT_TRUE(m.IsBackgroundPlaying());
    EXPECT_TRUE(m.IsAnyStreamPlaying());
    m.PauseBackgroundSound(true);
    // A frame lets the status catch up with the pause. StopBackground below shows its effect
    // without one.
    Frame(20);
    EXPECT_FALSE(m.IsBackgroundPlaying());
    m.PauseBackgroundSound(false);
    Frame(20);
    EXPECT_TRUE(m.IsBackgroundPlaying());
    m.StopBackground();
    EXPECT_FALSE(m.IsBackgroundPlaying());
}

TEST_F(ManagerTest, CallerCopiesOutliveTheManagerSafely)
{
    LoadSet();
    CSound* copy = Manager().CloneSlot(SND_HIT);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy->pBuffer, nullptr);
    manager.reset(); // the copy is the caller's: not deleted, just silenced
    EXPECT_EQ(copy->pBuffer, nullptr);
    // Deleting comes after the manager has gone, so the copy's destructor must manage without it.
    delete copy;
}

TEST_F(ManagerTest, FrameFaceJoinsTheDeviceFrameList)
{
    CSoundManager* m = &Manager();
    // Creating the manager enters it into the list and destroying it takes it out; a stale entry
    // would have the device call a dead object.
    EXPECT_TRUE(Device.FrameList.Contains(m));
    manager.reset();
    EXPECT_FALSE(Device.FrameList.Contains(m));
}

TEST_F(ManagerTest, NotInitialisedDoesNothing)
{
    CSoundManager& m = Manager();
    // Cleared by hand to stand for a failed start. SetQuality(0) would otherwise return true,
    // since it differs from the starting value.
    m.bInitialised = false;
    EXPECT_FALSE(m.SetSoundVolume(1.0f));
    EXPECT_FALSE(m.SetQuality(0));
    EXPECT_EQ(m.PlaySlot(SND_HIT, true), nullptr);
    EXPECT_EQ(m.GetMasterVolume(), 0.0f);
    // Put back so that TearDown destroys the manager in its normal state.
    m.bInitialised = true;
}

// ---- the CD player ---------------------------------------------------------

struct Script {
    // The commands in the order sent, so tests can check the last one or the one before it.
    std::vector<std::string> sent;
    std::string mode = "stopped";
    std::string length = "3:20:00";
    // Makes each command that contains " to " fail, like a drive that refuses an end position.
    bool failEnds = false;
};
// pSend is a plain function pointer and carries no state, so this tells Scripted which test's
// script to use. SetUp must set it before the player sends anything.
Script* g_script = nullptr;

MCIERROR Scripted(const char* command, char* answer, UINT size, HWND)
{
    g_script->sent.push_back(command);
    std::string c = command, reply;
    MCIERROR e = 0;
    if (c == "status cdaudio mode")
        reply = g_script->mode;
    else if (c.rfind("status cdaudio length track", 0) == 0)
        reply = g_script->length;
    else if (g_script->failEnds && c.find(" to ") != std::string::npos)
        e = MCIERR_DEVICE_NOT_READY;
    // Cuts the reply to the caller's buffer and terminates it; commands without a scripted reply
    // answer with an empty string.
    std::snprintf(answer, size, "%s", reply.c_str());
    return e;
}

class CDTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_script = &script;
        player.pSend = Scripted;
    }
    // The player is destroyed after TearDown, so anything it sends from then on goes to the real
    // dispatcher and not to the script.
    void TearDown() override { player.pSend = mciSendStringA; }
    bool SentPlay() const
    {
        for (const auto& s : script.sent)
            if (s.rfind("play", 0) == 0)
                return true;
        return false;
    }
    Script script;
    CCDPlayer player{nullptr};
};

TEST_F(CDTest, NoTrackSelectedPlaysNothing)
{
    player.Play();
    EXPECT_FALSE(SentPlay());
    EXPECT_FALSE(player.bPlaying);
}

TEST_F(CDTest, TrackTimerRepeatsTheTrack)
{
    player.SelectTrack(2);
    EXPECT_EQ(player.iTrack, 2);
    // "3:20:00" is minutes, seconds and frames: 200 seconds, or 200000 ms, and the player adds
    // 2000.
    EXPECT_EQ(player.iLength, 202000);
    EXPECT_FALSE(player.bPlaying); // selecting does not start it
    player.Play();
    EXPECT_TRUE(player.bPlaying);
    EXPECT_EQ(script.sent.back(), "play cdaudio from 2 to 3");
    // 4040 steps of 50 ms are 202000 ms, which brings the timer to exactly 0. The repeat comes
    // only with the next tick.
    for (int i = 0; i < 4040; ++i)
        player.OnTimer(0.05f);
    EXPECT_EQ(player.iRemaining, 0);
    script.sent.clear();
    player.OnTimer(0.05f); // ran out with the drive stopped: again from the start
    EXPECT_EQ(script.sent.back(), "play cdaudio from 2 to 3");
    EXPECT_EQ(player.iRemaining, 202000);
    // While paused the timer does not run down.
    player.Pause();
    // Set by hand, so that only the pause can hold the timer back.
    player.bPlaying = true;
    player.OnTimer(0.05f);
    EXPECT_EQ(player.iRemaining, 202000);
}

TEST_F(CDTest, PausedResumeAndFallbacks)
{
    script.failEnds = true;
    player.SelectTrack(4);
    player.Play();
    // The command with an end track was refused, so the player tried again without one.
    EXPECT_EQ(script.sent.back(), "play cdaudio from 4");
    player.Pause();
    player.Play();
    // Resuming leaves out "from", which would start the track over. The end is tried first and
    // then dropped, hence two commands.
    EXPECT_EQ(script.sent[script.sent.size() - 2], "play cdaudio to 5");
    EXPECT_EQ(script.sent.back(), "play cdaudio");
    EXPECT_TRUE(player.bPlaying);
    EXPECT_FALSE(player.bPaused);
}

TEST_F(CDTest, DriveNotReadyIgnoresPlayAndBadLengthsReadAsNone)
{
    script.length = "garbage";
    player.SelectTrack(2);
    // An unreadable length counts as 0, which leaves just the added 2000.
    EXPECT_EQ(player.iLength, 2000);
    script.mode = "not ready";
    player.Play();
    EXPECT_FALSE(SentPlay());
    EXPECT_FALSE(player.bPlaying);
}

TEST_F(CDTest, TheRealDeviceHasNoDisc)
{
    player.pSend = mciSendStringA;
    player.Open();
    EXPECT_EQ(player.GetMode(), CCDPlayer::MODE_NOT_READY);
    player.SelectTrack(2);
    // With no disc the selection does not take, so the track stays at 0 and Play has nothing to
    // start.
    EXPECT_EQ(player.iTrack, 0);
    player.Play();
    EXPECT_FALSE(player.bPlaying);
    EXPECT_EQ(player.GetVolume(), 0.0f); // no mixer given
}

} // namespace

namespace {

TEST_F(ManagerTest, SeaSlotsStayUsableInSpaceEpisodes)
{
    LoadSet();
    CSoundManager& m = Manager();
    m.DeleteDynamicSounds();
    // Set directly after loading, so the same slots are tried under another episode number.
    m.iEpisode = 2;
    ASSERT_NE(m.PlaySlot(SND_HIT, false), nullptr);
    // Three times the sound's length, so it has ended well before the check.
    Run(300); // the sound ends; its status is still kept up
    EXPECT_FALSE(m.pSlots[SND_HIT]->IsPlaying());
    // With copies not allowed, a slot whose status was out of date would look busy and return null
    // here.
    EXPECT_EQ(m.PlaySlot(SND_HIT, false), m.pSlots[SND_HIT]);
    // The slot is playing again, so this call must make a clone, which the frames below then
    // collect.
    m.PlaySlot(SND_HIT, true);
    EXPECT_EQ(m.clones.count, 1);
    Run(300);
    EXPECT_EQ(m.clones.count, 0);
}

} // namespace
