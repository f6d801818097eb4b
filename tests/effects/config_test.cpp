/*
 * Parses effect settings from text and checks the sprite and explosion templates that come out.
 * Two tests feed short inline texts through Text() into a CConfig and then into the LoadTemplate
 * functions, covering absent keys and damaged values. The last one reads the game folder's real
 * file and loads the whole set through SEffectTemplates. Loading can take a texture, so templates
 * that got one are released, which sets iTexture back to -1.
 */
#include "EffectsFixture.h"

#include "engine/Config.h"
#include "scene/EffectTemplates.h"

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>

namespace {

using EffectsConfig = EffectsFixture;

// Passes the text itself with its length, so the inline cases need no file on disk.
CConfig Text(const std::string& s) { return CConfig(s.data(), static_cast<int>(s.size()), 0, 1); }

TEST_F(EffectsConfig, MissingKeysAndSectionsGiveTheDefaults)
{
    // Only speed is given, so every other field checked on t has to come from the defaults.
    CConfig config(Text("[smoke]\nspeed = 0.5\n"));
    CSpriteTemplate t;
    CSpriteEmitter::LoadTemplate(config, "smoke", t);
    EXPECT_EQ(t.speed, 0.5f);
    EXPECT_EQ(t.iTexture, -1);
    EXPECT_EQ(t.sprite_count, 20);
    EXPECT_EQ(t.dir[1], 1.0f);
    EXPECT_EQ(t.start_delay, 0.25f);
    EXPECT_EQ(t.life_time, 3.0f);
    EXPECT_TRUE(t.anim);
    EXPECT_EQ(t.anim_start, 6);
    EXPECT_EQ(t.anim_tex_size, 0.25f);
    CSpriteTemplate none;
    CSpriteEmitter::LoadTemplate(config, "no such section", none);
    EXPECT_EQ(none.max_size, 3.5f);

    // Unlike the sprite template, whose iTexture stays -1 without a texture key, an explosion
    // without its section still gets a default picture and so has something to release.
    CExplosionTemplate x;
    CVN_PSB_Explosion::LoadTemplate(config, "spaceburst", x);
    EXPECT_EQ(x.pcount_from, 100);
    EXPECT_EQ(x.max_radius, 2.0f);
    ASSERT_GE(x.iTexture, 0);
    EXPECT_STREQ(TextureManager.Get(x.iTexture)->name, "white16.jpg");
    CVN_PSB_Explosion::ReleaseTemplate(x);
    EXPECT_EQ(x.iTexture, -1);
}

TEST_F(EffectsConfig, EveryKeyIsReadAndDamagedValuesAreMadeSafe)
{
    // [fire] sets its keys to chosen values, [bad] holds values below the range and a word where a
    // number belongs, [huge] goes over the sprite limit, and [spacefire] sets only some of the
    // explosion keys.
    CConfig config(Text("[fire]\ntexture = fx_fire.jpg\nsprite_count = 7\ndir = 0.5, 2, -1\nstart_delay = 0.1\n"
                        "min_size = 0.2\nmax_size = 1.2\nlife_time = 0.9\ndelta_stay = 0.3\nspeed = 1.5\n"
                        "decay = 0.4\nrot_speed = 1\ndelta = 0.2\nanim = off\nanim_start = 2\nanim_count = 3\n"
                        "anim_time = 2\nanim_tex_size = 0.5\n"
                        "[bad]\nsprite_count = -4\nanim_count = 0\ndelta_stay = 1\nspeed = fast\n"
                        "[huge]\nsprite_count = 99999999\ndelta_stay = 0\n"
                        "[spacefire]\npcount_from = 30\npcount_difference = 4\nsy = 0.5\nay = 1\n"
                        "texture = fx_flood.jpg\n"));
    CSpriteTemplate t;
    CSpriteEmitter::LoadTemplate(config, "fire", t);
    EXPECT_GE(t.iTexture, 0);
    EXPECT_EQ(t.sprite_count, 7);
    EXPECT_EQ(t.dir[0], 0.5f);
    EXPECT_EQ(t.dir[2], -1.0f);
    EXPECT_EQ(t.life_time, 0.9f);
    EXPECT_EQ(t.delta_stay, 0.3f);
    EXPECT_EQ(t.decay, 0.4f);
    EXPECT_FALSE(t.anim);
    EXPECT_EQ(t.anim_count, 3);
    EXPECT_EQ(t.anim_time, 2.0f);
    EXPECT_EQ(t.anim_tex_size, 0.5f);
    CSpriteEmitter::ReleaseTemplate(t);
    EXPECT_EQ(t.iTexture, -1);

    CSpriteTemplate bad;
    CSpriteEmitter::LoadTemplate(config, "bad", bad);
    // A negative count becomes 0, while anim_count is raised to 1 because it is used as a divisor.
    EXPECT_EQ(bad.sprite_count, 0);
    EXPECT_EQ(bad.anim_count, 1);
    // delta_stay is the share of a life spent fading in. A value of 1 leaves no time to fade out
    // and 0 none to fade in, and either would be a zero divisor, so both [bad] and [huge] get 0.1.
    EXPECT_EQ(bad.delta_stay, 0.1f);
    CSpriteTemplate huge;
    CSpriteEmitter::LoadTemplate(config, "huge", huge);
    EXPECT_EQ(huge.sprite_count, CSpriteEmitter::kMaxSprites);
    EXPECT_EQ(huge.delta_stay, 0.1f);
    // Emitters on damaged templates run without dividing by zero.
    const float at[3] = {0, 0, 0};
    for (CSpriteTemplate* tp : {&bad, &huge}) {
        CSpriteEmitter e(at, tp);
        e.iMode = CSpriteEmitter::kEmitting;
        for (int i = 0; i < 4; ++i)
            e.Render();
        for (int i = 0; i < e.ParticleCount(); ++i)
            EXPECT_TRUE(std::isfinite(e.ParticleAt(i).fAlpha));
    }

    CExplosionTemplate x;
    CVN_PSB_Explosion::LoadTemplate(config, "spacefire", x);
    EXPECT_EQ(x.pcount_from, 30);
    EXPECT_EQ(x.pcount_difference, 4);
    EXPECT_EQ(x.sy, 0.5f);
    EXPECT_EQ(x.ay, 1.0f);
    // sx is not in the section, so it keeps its default beside the keys that were replaced.
    EXPECT_EQ(x.sx, 2.0f);
    EXPECT_STREQ(TextureManager.Get(x.iTexture)->name, "fx_flood.jpg");
    CVN_PSB_Explosion::ReleaseTemplate(x);
}

// The shipped configuration: nine sections, textures that exist, and
// particle lives short enough for every effect to show before it ends.
TEST_F(EffectsConfig, TheGameFolderConfigurationShowsEveryEffect)
{
    const std::filesystem::path bin = KELVOR_BIN_DIR;
    const std::filesystem::path file = bin / "data" / "effects.ltx";
    ASSERT_TRUE(std::filesystem::exists(file));
    std::ifstream in(file, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    CConfig config(Text(text));
    const char* sections[] = {"smoke", "fire", "explode", "shootfire", "shootsmoke", "burst",
                              "spaceexplode", "spacefire", "spaceburst"};
    for (const char* s : sections) {
        EXPECT_TRUE(config.SectionExists(s)) << s;
        char name[kConfigValueSize];
        // name has no initial value, so the test stops here when the key is missing.
        ASSERT_TRUE(config.GetString(s, "texture", name)) << s;
        EXPECT_TRUE(std::filesystem::exists(bin / "data" / "maps" / name)) << name;
    }
    SEffectTemplates t;
    t.Load(config);
    // time is the effect's length in seconds. Start delay and particle life together must stay
    // below it: a burst of 0.4 s with a life of 0.1 s needs a delay under 0.3 s.
    const struct {
        CSpriteTemplate* tpl;
        float time;
    } timed[] = {{&t.burst, 0.4f}, {&t.explode, 1.5f}, {&t.shootfire, 0.3f}, {&t.shootsmoke, 2.0f}, {&t.smoke, 15.0f}};
    for (const auto& e : timed) {
        EXPECT_LT(e.tpl->life_time, e.time);
        EXPECT_LT(e.tpl->start_delay, e.time - e.tpl->life_time) << "at least one launch";
    }
    t.Release();
    EXPECT_EQ(t.fire.iTexture, -1);
    EXPECT_EQ(t.spaceburst.iTexture, -1);
}

} // namespace
