// Every sound that the shipped sounds.ltx names loads from the generated set.
#include "AudioFixture.h"

#include "engine/Sound.h"
#include "engine/SoundStream.h"

#include "../RunTool.h"

using namespace audiotest;

namespace {

// Works on the real game folder instead of a scratch one, so the clock, the directory and the log
// are set up by hand and put back at the end.
TEST(SoundData, EverySoundOfTheListLoads)
{
    // Made absolute before the directory changes, after which a relative path would point
    // elsewhere.
    std::filesystem::path bin = std::filesystem::absolute(GameFolder());
    AudioUseManualClock(kRate);
    auto old = std::filesystem::current_path();
    std::filesystem::current_path(bin);
    std::string log = UniqueTempPath("sounddata") + ".log";
    LogCreate(log.c_str());
    {
        CConfig cfg("data\\sounds.ltx", 0, 0);
        CSoundManager m(nullptr, false);
        m.LoadStaticSounds(cfg, "static_sounds");
        m.LoadBackgroundSounds(cfg, "background_sounds");
        for (int i = 0; i < STATIC_SLOT_COUNT; ++i) {
            ASSERT_NE(m.pSlots[i], nullptr) << kStaticSlotKeys[i];
            EXPECT_NE(m.pSlots[i]->pBuffer, nullptr) << kStaticSlotKeys[i];
            EXPECT_GT(m.pSlots[i]->iLength, 50) << kStaticSlotKeys[i];
            // A 3D buffer must exist exactly when the sound is marked 3D; both a missing and a
            // surplus one fail.
            EXPECT_EQ(m.pSlots[i]->p3DBuffer != nullptr, m.pSlots[i]->b3D) << kStaticSlotKeys[i];
        }
        for (int i = 0; i < STREAM_SLOT_COUNT; ++i) {
            ASSERT_NE(m.pStreamSlots[i], nullptr) << kStreamSlotKeys[i];
            EXPECT_NE(m.pStreamSlots[i]->pBuffer, nullptr) << kStreamSlotKeys[i];
        }
        EXPECT_GE(m.background.count, 2);
        for (CSoundStream* s : m.background)
            EXPECT_NE(s->pBuffer, nullptr) << s->szFileName;
        EXPECT_GE(m.seaSounds.count, 1);
        EXPECT_GE(m.spaceSounds.count, 1);
        for (CSound* s : m.seaSounds)
            EXPECT_NE(s->pBuffer, nullptr) << s->szFileName;
        for (CSound* s : m.spaceSounds)
            EXPECT_NE(s->pBuffer, nullptr) << s->szFileName;
        // Each stream decodes and sounds from its first refill on.
        for (int i = 0; i < STREAM_SLOT_COUNT; ++i) {
            m.PlayStream(i);
            std::vector<std::int16_t> out(kRate * 2);
            AudioRender(out.data(), kRate);
            SoundFrameInput in;
            in.fFrameTime = 0.02f;
            m.Frame(in);
            // One second of stereo is 88200 samples, so at least about a quarter must be non-zero.
            // Real sounds may contain silence, which rules out an exact count.
            EXPECT_GT(Sounding(out), kRate / 2) << kStreamSlotKeys[i];
            // Stopped so that it does not mix into the next stream's measurement.
            m.StopStreamSlot(i);
        }
    }
    // The manager and the config are gone by now, so anything logged while they closed is searched
    // too.
    std::ifstream f(log);
    std::string text((std::istreambuf_iterator<char>(f)), {});
    EXPECT_EQ(text.find("! "), std::string::npos) << text;
    std::filesystem::current_path(old);
    std::filesystem::remove(log);
}

} // namespace
