// The software mixer driven by hand: cursors, locks, duplicates, gain laws,
// 3D attenuation and resampling, checked sample by sample.
#include <platform/audio.h>
#include <platform/dsound.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <unistd.h>

namespace {

// Make uses this as its default buffer rate and SetUp gives it to the manual clock, so by default
// one buffer frame becomes one output frame with no interpolation. That is why the tests can
// compare exact samples.
constexpr int kRate = 44100;

class MixerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Under the manual clock the cursors move only by the frames that Render asks for, so play
        // positions can be checked to the byte.
        AudioUseManualClock(kRate);
        ASSERT_EQ(DirectSoundCreate(nullptr, &ds, nullptr), DS_OK);
        ASSERT_EQ(ds->SetCooperativeLevel(nullptr, DSSCL_PRIORITY), DS_OK);
        // The primary buffer is described with a size of zero and no format, as DirectSound
        // requires. CTRL3D is what makes the listener query below possible, and CTRLVOLUME lets a
        // test set the primary volume.
        DSBUFFERDESC d{sizeof d, DSBCAPS_PRIMARYBUFFER | DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME, 0, 0, nullptr, {}};
        ASSERT_EQ(ds->CreateSoundBuffer(&d, &primary, nullptr), DS_OK);
        ASSERT_EQ(primary->QueryInterface(IID_IDirectSound3DListener, reinterpret_cast<void**>(&listener)), S_OK);
    }
    void TearDown() override
    {
        listener->Release();
        primary->Release();
        ds->Release();
    }

    // Builds a secondary buffer from interleaved 16-bit samples and fills it through a lock. The
    // caller owns the result and must release it. A failed creation is recorded with EXPECT and
    // returns null, because the ASSERT macros cannot be used in a function that returns a value.
    IDirectSoundBuffer* Make(const std::vector<std::int16_t>& samples, int channels, DWORD flags, int rate = kRate)
    {
        WAVEFORMATEX f = PcmFormat(channels, rate);
        DSBUFFERDESC d{sizeof d, flags, static_cast<DWORD>(samples.size() * 2), 0, &f, {}};
        IDirectSoundBuffer* b = nullptr;
        EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
        if (!b)
            return nullptr;
        void *p1, *p2;
        DWORD n1, n2;
        // DSBLOCK_ENTIREBUFFER makes Lock ignore the zero offset and size. The whole buffer comes
        // back as the first part, so only p1 is filled.
        EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, DSBLOCK_ENTIREBUFFER), DS_OK);
        std::memcpy(p1, samples.data(), n1);
        b->Unlock(p1, n1, p2, n2);
        return b;
    }

    // Mixes the given number of frames and moves the cursors on by as much. The result is
    // interleaved stereo: frame i has its left sample at 2 * i and its right sample at 2 * i + 1.
    std::vector<std::int16_t> Render(int frames)
    {
        std::vector<std::int16_t> out(static_cast<std::size_t>(frames) * 2);
        AudioRender(out.data(), frames);
        return out;
    }

    IDirectSound* ds = nullptr;
    IDirectSoundBuffer* primary = nullptr;
    IDirectSound3DListener* listener = nullptr;
};

// Four mono frames are rendered into six, each sample going to both sides at full level, and the
// last two frames must be silent.
TEST_F(MixerTest, OneShotPlaysOnceStopsAndRewinds)
{
    IDirectSoundBuffer* b = Make({1000, 2000, 3000, 4000}, 1, DSBCAPS_CTRLVOLUME);
    ASSERT_EQ(b->Play(0, 0, 0), DS_OK);
    auto out = Render(6);
    std::vector<std::int16_t> want = {1000, 1000, 2000, 2000, 3000, 3000, 4000, 4000, 0, 0, 0, 0};
    EXPECT_EQ(out, want);
    // Both start at 99 so that the zeros expected below can only come from the calls.
    DWORD status = 99, play = 99;
    b->GetStatus(&status);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(play, 0u);
    b->Release();
}

TEST_F(MixerTest, LoopingWrapsStopKeepsPositionPlayResumes)
{
    IDirectSoundBuffer* b = Make({1, 2, 3, 4, 5}, 1, 0);
    b->Play(0, 0, DSBPLAY_LOOPING);
    // Seven frames from a buffer of five wrap once: output frame 5, at index 10, is sample 1
    // again, and frame 6 is sample 2. The cursor ends at 7 - 5 = 2 frames, which is 4 bytes.
    auto out = Render(7);
    EXPECT_EQ(out[10], 1);
    EXPECT_EQ(out[12], 2);
    DWORD status, play, write;
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING | DSBSTATUS_LOOPING);
    b->GetCurrentPosition(&play, &write);
    EXPECT_EQ(play, 4u); // frame 2
    b->Stop();
    // Rendering while the buffer is stopped must not move its cursor.
    Render(3);
    b->GetCurrentPosition(&play, nullptr);
    EXPECT_EQ(play, 4u);
    // Play does not rewind. It goes on at frame 2, so the next sample is 3.
    b->Play(0, 0, 0);
    out = Render(2);
    EXPECT_EQ(out[0], 3);
    EXPECT_EQ(b->SetCurrentPosition(8), DS_OK);
    out = Render(1);
    EXPECT_EQ(out[0], 5);
    // The buffer is 5 frames of 2 bytes, so offset 10 is one past the end and is refused, not
    // wrapped to the start.
    EXPECT_EQ(b->SetCurrentPosition(10), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(MixerTest, LockAcrossTheWrapGivesTwoParts)
{
    IDirectSoundBuffer* b = Make(std::vector<std::int16_t>(100), 1, 0);
    void *p1, *p2;
    DWORD n1, n2;
    // The buffer holds 200 bytes. A lock of 100 from offset 150 gets the 50 left before the end
    // and then 50 from the start, so p2 is the start of the block and p1 lies 150 bytes above it.
    ASSERT_EQ(b->Lock(150, 100, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 50u);
    EXPECT_EQ(n2, 50u);
    EXPECT_EQ(static_cast<std::uint8_t*>(p1) - static_cast<std::uint8_t*>(p2), 150);
    EXPECT_EQ(b->Unlock(p1, n1, p2, n2), DS_OK);
    ASSERT_EQ(b->Lock(0, 200, &p1, &n1, &p2, &n2, 0), DS_OK);
    EXPECT_EQ(n1, 200u);
    EXPECT_EQ(n2, 0u);
    EXPECT_EQ(p2, nullptr);
    // No empty, oversized or out-of-range locks.
    EXPECT_EQ(b->Lock(0, 0, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->Lock(0, 201, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    // An offset equal to the buffer size is already out of range. A lock may run over the end but
    // may not begin there.
    EXPECT_EQ(b->Lock(200, 1, &p1, &n1, &p2, &n2, 0), DSERR_INVALIDPARAM);
    b->Release();
}

TEST_F(MixerTest, DuplicatesShareOneBlockButPlayOnTheirOwn)
{
    IDirectSoundBuffer* a = Make({100, 200, 300, 400}, 1, DSBCAPS_CTRLVOLUME);
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->DuplicateSoundBuffer(a, &b), DS_OK);
    void *p1, *p2;
    DWORD n1, n2;
    // Two bytes are exactly the first mono frame.
    a->Lock(0, 2, &p1, &n1, &p2, &n2, 0);
    std::int16_t v = 7000;
    std::memcpy(p1, &v, 2);
    a->Unlock(p1, n1, p2, n2);
    b->Play(0, 0, 0);
    auto out = Render(1);
    EXPECT_EQ(out[0], 7000); // the duplicate sees the original's memory
    a->Play(0, 0, 0);
    // The duplicate has played one frame and gives its second, 200, while the original starts at
    // the changed first frame, 7000. The mixer adds them to 7200.
    out = Render(1);
    EXPECT_EQ(out[0], 200 + 7000); // each at its own position
    DWORD status;
    a->Release(); // the block lives on in the duplicate
    b->GetStatus(&status);
    EXPECT_EQ(status, DSBSTATUS_PLAYING);
    // The original was still playing when it was released. If it were still mixed, its second
    // frame would add 200 to the 300 expected here.
    out = Render(1);
    EXPECT_EQ(out[0], 300);
    b->Release();
    EXPECT_EQ(ds->DuplicateSoundBuffer(primary, &b), DSERR_INVALIDCALL);
}

// A setting of h hundredths of a decibel is a gain of 10^(h / 2000), so -600 gives about 0.501.
// Pan only lowers the far side: +2000 leaves the right at 1.0 and takes the left to 0.1.
TEST_F(MixerTest, VolumeAndPanLawInHundredthsOfADecibel)
{
    struct Case {
        LONG volume, pan;
        double left, right;
    } cases[] = {
        {0, 0, 1.0, 1.0},
        {-600, 0, std::pow(10.0, -0.3), std::pow(10.0, -0.3)},
        {0, 2000, 0.1, 1.0},
        {0, -1000, 1.0, std::pow(10.0, -0.5)},
        {-10000, 0, 0.0, 0.0},
        {0, DSBPAN_RIGHT, 0.0, 1.0},
    };
    IDirectSoundBuffer* b = Make({16000, 16000}, 1, DSBCAPS_CTRLVOLUME | DSBCAPS_CTRLPAN);
    for (const Case& c : cases) {
        ASSERT_EQ(b->SetVolume(c.volume), DS_OK);
        ASSERT_EQ(b->SetPan(c.pan), DS_OK);
        // Stop leaves the cursor one frame on after each case, so the two-frame buffer has to be
        // rewound before the next.
        b->SetCurrentPosition(0);
        b->Play(0, 0, 0);
        auto out = Render(1);
        EXPECT_NEAR(out[0], 16000 * c.left, 1.0) << c.volume << " " << c.pan;
        EXPECT_NEAR(out[1], 16000 * c.right, 1.0) << c.volume << " " << c.pan;
        b->Stop();
    }
    // Volume ends at 0, which is full level, so a buffer can be lowered but not amplified. Pan
    // ends at 10000 on either side.
    EXPECT_EQ(b->SetVolume(1), DSERR_INVALIDPARAM);
    EXPECT_EQ(b->SetPan(10001), DSERR_INVALIDPARAM);
    // The primary volume is a gain on every buffer.
    b->SetVolume(0);
    b->SetPan(0);
    // -2000 is a gain of 0.1, so 16000 comes out as 1600 although the buffer's own volume is full.
    primary->SetVolume(-2000);
    b->SetCurrentPosition(0);
    b->Play(0, 0, 0);
    auto out = Render(1);
    EXPECT_NEAR(out[0], 1600, 1.0);
    primary->SetVolume(0);
    IDirectSoundBuffer* plain = Make({1, 1}, 1, 0);
    // Volume can be set only on a buffer created with DSBCAPS_CTRLVOLUME.
    EXPECT_EQ(plain->SetVolume(-100), DSERR_CONTROLUNAVAIL);
    plain->Release();
    b->Release();
}

// Beyond the minimum distance the gain is minimum / distance: with a minimum of 2, a sound at 4
// has 0.5 and one at 8 has 0.25. A sound fully to one side is silent on the other.
TEST_F(MixerTest, ThreeDDistanceConeAndMuteAtMaximum)
{
    // All samples are equal, so the level heard does not depend on where the loop has got to.
    IDirectSoundBuffer* b =
        Make(std::vector<std::int16_t>(64, 20000), 1, DSBCAPS_CTRL3D | DSBCAPS_CTRLVOLUME | DSBCAPS_MUTE3DATMAXDISTANCE);
    IDirectSound3DBuffer* b3 = nullptr;
    ASSERT_EQ(b->QueryInterface(IID_IDirectSound3DBuffer, reinterpret_cast<void**>(&b3)), S_OK);
    DS3DBUFFER p{};
    p.dwSize = sizeof p;
    // A cone of 360 degrees radiates evenly, which leaves distance and direction as the only
    // influences in the table.
    p.dwInsideConeAngle = 360;
    p.dwOutsideConeAngle = 360;
    p.vConeOrientation = {0, 0, 1};
    p.flMinDistance = 2.0f;
    p.flMaxDistance = 8.0f;
    struct Case {
        D3DVECTOR pos;
        double left, right;
    } cases[] = {
        {{0, 0, 2}, 1.0, 1.0},    // at the minimum distance, straight ahead
        {{0, 0, 4}, 0.5, 0.5},    // twice the minimum: half
        {{0, 0, 8}, 0.25, 0.25},  // at the maximum
        {{0, 0, 8.5f}, 0.0, 0.0}, // beyond it: muted
        {{2, 0, 0}, 0.0, 1.0},    // to the right (left-handed: +x)
        {{-2, 0, 0}, 1.0, 0.0},
    };
    b->Play(0, 0, DSBPLAY_LOOPING);
    for (const Case& c : cases) {
        p.vPosition = c.pos;
        ASSERT_EQ(b3->SetAllParameters(&p, DS3D_DEFERRED), DS_OK);
        listener->CommitDeferredSettings();
        auto out = Render(1);
        EXPECT_NEAR(out[0], 20000 * c.left, 2.0) << c.pos.x << "," << c.pos.z;
        EXPECT_NEAR(out[1], 20000 * c.right, 2.0) << c.pos.x << "," << c.pos.z;
    }
    // Deferred changes wait for the commit.
    b3->SetPosition(0, 0, 4, DS3D_DEFERRED);
    // The last case left the sound at full level on the left, and that must still be heard. After
    // the commit the position straight ahead at 4 gives half of 20000 on both sides.
    auto out = Render(1);
    EXPECT_NEAR(out[0], 20000, 2.0);
    EXPECT_NEAR(out[1], 0, 2.0);
    listener->CommitDeferredSettings();
    out = Render(1);
    EXPECT_NEAR(out[0], 10000, 2.0);
    EXPECT_NEAR(out[1], 10000, 2.0);
    // Cone pointing away from the listener: the outside volume.
    p.vPosition = {0, 0, 2};
    // The sound stands at z = 2 and faces +z, so the listener at the origin is directly behind it,
    // outside the 180-degree outer cone. The outside volume of -2000 gives 0.1, hence 2000 on each
    // side.
    p.vConeOrientation = {0, 0, 1};
    p.dwInsideConeAngle = 90;
    p.dwOutsideConeAngle = 180;
    p.lConeOutsideVolume = -2000;
    b3->SetAllParameters(&p, DS3D_IMMEDIATE);
    out = Render(1);
    EXPECT_NEAR(out[0], 2000, 2.0);
    // A listener turned round hears the same sound behind it, still centred.
    p.vConeOrientation = {0, 0, -1};
    b3->SetAllParameters(&p, DS3D_IMMEDIATE);
    // The cone now faces the listener, so its outside volume no longer applies. The distance
    // equals the minimum, and full level is expected on both sides.
    listener->SetOrientation(0, 0, -1, 0, 1, 0, DS3D_IMMEDIATE);
    out = Render(1);
    EXPECT_NEAR(out[0], 20000, 2.0);
    EXPECT_NEAR(out[1], 20000, 2.0);
    listener->SetOrientation(0, 0, 1, 0, 1, 0, DS3D_IMMEDIATE);
    b3->Release();
    b->Release();
}

// At half the device rate each source frame covers two output frames, the second halfway to the
// next sample: between 0 and 1000 it is 500. After the last sample there is nothing to move
// towards, so 3000 is held and not blended with silence or with the first sample.
TEST_F(MixerTest, ResamplesToTheDeviceRateLinearly)
{
    IDirectSoundBuffer* b = Make({0, 1000, 2000, 3000}, 1, 0, kRate / 2);
    b->Play(0, 0, 0);
    auto out = Render(8);
    std::vector<std::int16_t> left;
    for (int i = 0; i < 8; ++i)
        left.push_back(out[2 * i]);
    std::vector<std::int16_t> want = {0, 500, 1000, 1500, 2000, 2500, 3000, 3000};
    EXPECT_EQ(left, want);
    b->Release();
}

TEST_F(MixerTest, RefusesWhatTheBuffersCannotBe)
{
    WAVEFORMATEX stereo = PcmFormat(2, kRate);
    IDirectSoundBuffer* b = nullptr;
    DSBUFFERDESC d{sizeof d, DSBCAPS_CTRL3D, 400, 0, &stereo, {}};
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM); // 3D must be mono
    WAVEFORMATEX adpcm = PcmFormat(1, kRate);
    // Only the tag changes while the other fields keep their PCM values, so the refusal rests on
    // the tag alone.
    adpcm.wFormatTag = WAVE_FORMAT_ADPCM;
    d = {sizeof d, 0, 400, 0, &adpcm, {}};
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_BADFORMAT);
    // A secondary buffer needs a size, unlike the primary one in SetUp.
    d = {sizeof d, 0, 0, 0, &stereo, {}};
    EXPECT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DSERR_INVALIDPARAM);
    EXPECT_EQ(b, nullptr);
    DSCAPS caps{};
    caps.dwSize = sizeof caps;
    ASSERT_EQ(ds->GetCaps(&caps), DS_OK);
    EXPECT_TRUE(caps.dwFlags & DSCAPS_PRIMARYSTEREO);
    EXPECT_TRUE(caps.dwFlags & DSCAPS_PRIMARY16BIT);
    EXPECT_FALSE(caps.dwFlags & DSCAPS_EMULDRIVER);
}

// Adds a constant level for three pulls. Pull adds to what is already in the buffer instead of
// overwriting it, and its return value says whether the source wants to be pulled again: left goes
// 3, 2, 1, 0 and the third call returns false.
class CountingSource : public AudioSource {
public:
    int left = 3;
    bool Pull(float* out, int frames, int, int channels) override
    {
        for (int i = 0; i < frames * channels; ++i)
            out[i] += 0.25f;
        return --left > 0;
    }
};

TEST_F(MixerTest, SourcesMixUnderTheirLineUntilDone)
{
    CountingSource s;
    AudioAddSource(&s, AUDIO_LINE_SYNTH);
    AudioSetLineGain(AUDIO_LINE_SYNTH, 0.5f);
    auto out = Render(1);
    // 0.25 from the source times the line gain of 0.5 is 0.125 of full scale, and 0.125 * 32768 =
    // 4096.
    EXPECT_EQ(out[0], 4096);
    Render(1);
    Render(1);
    out = Render(1); // removed after its last pull
    EXPECT_EQ(out[0], 0);
    // The gain belongs to the line and not to the source, so it is put back to full by hand.
    AudioSetLineGain(AUDIO_LINE_SYNTH, 1.0f);
    AudioRemoveSource(&s);
}

} // namespace

namespace {

// On a real device (the dummy driver in tests) the cursors run by themselves.
TEST(MixerDevice, CursorsAdvanceInRealTime)
{
    // The last argument of 0 keeps a driver that is already set in the environment.
    setenv("SDL_AUDIODRIVER", "dummy", 0); // never a real card from a test
    // A rate of 0 leaves manual mode, so the cursors follow the device. Both ways out, the skip
    // and the normal end, set the manual clock again.
    AudioUseManualClock(0);
    IDirectSound* ds = nullptr;
    if (FAILED(DirectSoundCreate(nullptr, &ds, nullptr))) {
        AudioUseManualClock(kRate);
        GTEST_SKIP() << "no audio device";
    }
    WAVEFORMATEX f = PcmFormat(1, kRate);
    DSBUFFERDESC d{sizeof d, DSBCAPS_GETCURRENTPOSITION2, kRate * 2, 0, &f, {}};
    IDirectSoundBuffer* b = nullptr;
    ASSERT_EQ(ds->CreateSoundBuffer(&d, &b, nullptr), DS_OK);
    b->Play(0, 0, DSBPLAY_LOOPING);
    DWORD first = 0, later = 0;
    b->GetCurrentPosition(&first, nullptr);
    // Polls every 20 ms and stops at the first movement, so a slow device has about 2 seconds
    // before the test fails.
    for (int i = 0; i < 100 && later == first; ++i) {
        usleep(20000);
        b->GetCurrentPosition(&later, nullptr);
    }
    EXPECT_NE(later, first);
    b->Release();
    ds->Release();
    AudioUseManualClock(kRate);
}

} // namespace
