/*
 * Checks that a burning wreck carries its own copy of the looping fire sound, placed at the wreck,
 * and falls silent once the effect is destroyed. Static sounds are loaded from a config before the
 * effect is built, since its sound pointer is already expected to be set right after construction.
 */
#include "tests/audio/AudioFixture.h"

#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "scene/CellEffect.h"

#include <memory>

namespace {

using namespace audiotest;

struct WreckSound : AudioFixture {
    std::unique_ptr<CConfig> cfg;
    CSpriteTemplate fire;
};

TEST_F(WreckSound, TheFireCracklesWhereItBurnsUntilTheWreckGoes)
{
    WriteSound("fire.wav", PcmWave(Tone(4410)));
    cfg = Config("[static_sounds]\nsnd_ship_fire = wreck_fire\n"
                 "[wreck_fire]\nfname = fire.wav\nb3d = yes\nloopmode = yes\n");
    Manager().LoadStaticSounds(*cfg, "static_sounds");
    ASSERT_NE(Manager().pSlots[SND_SHIP_FIRE], nullptr);
    auto wreck = std::make_unique<CWreckFireEffect>(4.5f, 6.5f, &fire);
    ASSERT_NE(wreck->pFireSound, nullptr);
    EXPECT_NE(wreck->pFireSound, Manager().pSlots[SND_SHIP_FIRE]) << "a copy of its own";
    EXPECT_EQ(wreck->pFireSound->params.vPosition.x, 4.5f);
    EXPECT_EQ(wreck->pFireSound->params.vPosition.y, 0.75f);
    EXPECT_EQ(wreck->pFireSound->params.vPosition.z, 6.5f);
    // Looping: still sounding after many times its length.
    Run(300);
    EXPECT_GT(Sounding(Run(100)), 0);
    wreck.reset();
    // Output straight after the destruction is thrown away, so the silence check covers only what
    // comes later.
    Run(40);
    EXPECT_EQ(Sounding(Run(100)), 0);
}

TEST_F(WreckSound, WithoutTheSoundTheWreckBurnsSilently)
{
    // The section names no sound, so the effect must accept having none.
    cfg = Config("[static_sounds]\n");
    Manager().LoadStaticSounds(*cfg, "static_sounds");
    CWreckFireEffect wreck(1, 1, &fire);
    EXPECT_EQ(wreck.pFireSound, nullptr);
}

} // namespace
