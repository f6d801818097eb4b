// A star sky named in an episode's object list: made by the object manager,
// drawn in its blended pass while the quality switch is on, and gone with
// the episode's other scenery.
#include "SkyFixture.h"

#include "engine/Config.h"
#include "game/ObjectManager.h"
#include "scene/StarSky.h"

namespace {

constexpr char kLists[] = R"(
[space]
stars = stars
rock = rock

[sea]
rock = rock

[stars]
class = starsky
name = stars
star_count = 30
sky_radius = 100
priority = -9

[rock]
class = static
name = rock
priority = 1
)";

class ObjectList : public SkyFixture {
protected:
    void SetUp() override
    {
        SkyFixture::SetUp();
        // The boards draw their cells too.
        for (const char* name : {"zone.jpg", "to_place.jpg", "hint.jpg", "hit.jpg", "miss.jpg"})
            CBitmapImage(4, 4).SaveJpeg((std::string("data/maps/") + name).c_str());
    }
};

TEST_F(ObjectList, TheStarSkyComesFromItsClassAndGoesWithTheScenery)
{
    CConfig config(kLists, static_cast<int>(sizeof kLists - 1), 0, 1);
    CObjectManager om;
    om.LoadObjects(&config, "space");
    ASSERT_EQ(om.ObjectCount(), 2);
    auto* sky = dynamic_cast<CStarSky*>(om.ObjectAt(0));
    ASSERT_NE(sky, nullptr);
    EXPECT_TRUE(sky->visible);
    EXPECT_EQ(sky->kind, 11);
    EXPECT_EQ(om.FindObject("stars"), sky);

    const std::string draw = "Draw 4 0x1e2 120 180";
    RenderNullClearCalls();
    om.Render();
    EXPECT_EQ(Calls(draw).size(), 1u);
    om.bReflections = false;
    RenderNullClearCalls();
    om.Render();
    EXPECT_TRUE(Calls(draw).empty());

    om.LoadObjects(&config, "sea");
    ASSERT_EQ(om.ObjectCount(), 1);
    EXPECT_EQ(om.FindObject("stars"), nullptr);
}

} // namespace
