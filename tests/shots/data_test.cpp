// Missing and damaged files of the shot visual end in the program's fatal
// path with a log line naming the file, never in a crash; the generated
// atlases read back as the textures they claim to be.
#include "ShotFixture.h"

using namespace shottest;

namespace {

void Damage(const fs::path& file, std::size_t keep)
{
    fs::resize_file(file, keep);
}

TEST_F(ShotFixture, MissingOrDamagedFilesAreReportedNotCrashedOn)
{
    struct Case {
        const char* file;
        bool remove; // else cut short
        int kind;
        bool fails_at_start; // else at the first drawn frame
    } cases[] = {
        {"data/meshes/lght.ogf", true, 3, true},
        {"data/meshes/bool.ogf", false, 0, true},
        {"data/maps/eff_fire2.jpg", true, 0, false},
        {"data/maps/corona4.bmp", false, 3, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        fs::path saved = folder / "saved";
        fs::copy_file(folder / c.file, saved, fs::copy_options::overwrite_existing);
        if (c.remove)
            fs::remove(folder / c.file);
        else
            Damage(folder / c.file, 40);
        bool failed = false;
        try {
            bullet = std::make_unique<CBullet>();
            bullet->SetKind(c.kind);
            EXPECT_FALSE(c.fails_at_start);
            bullet->Start(2, 3, 15.5f, 6.5f);
            Device.fFrameTime = 0.05f;
            for (int i = 0; i < 20; ++i)
                bullet->Render();
        } catch (int code) {
            EXPECT_EQ(code, kFailure);
            failed = true;
        }
        EXPECT_TRUE(failed);
        if (!bullet) {
            EXPECT_EQ(iSmokeTexture, -1); // a failed construction leaves nothing behind
        }
        std::string name = fs::path(c.file).filename().string();
        EXPECT_NE(Log().find(name), std::string::npos) << Log();
        bullet.reset();
        TextureManager.Clear();
        fs::copy_file(saved, folder / c.file, fs::copy_options::overwrite_existing);
    }
}

TEST_F(ShotFixture, TheGeneratedAtlasesLoadWithTheirSizes)
{
    for (const char* name : {"eff_smk.jpg", "eff_fire2.jpg", "eff_explodex.jpg", "up_lght.jpg", "corona4.bmp",
                             "corona5.bmp"}) {
        int t = TextureManager.Acquire(name, true);
        TextureManager.Bind(t);
        CTexture* tex = TextureManager.Get(t);
        ASSERT_NE(tex, nullptr);
        EXPECT_NE(tex->texture, nullptr) << name;
        EXPECT_EQ(tex->width, 256) << name;
        EXPECT_EQ(tex->height, 256) << name;
    }
}

} // namespace
