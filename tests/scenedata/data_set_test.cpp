// The generated data set as the game reads it: every episode named by
// data.ltx, every object of its list with its meshes and textures, the
// cameras and the shots' meshes.
#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "scene/BirdObject.h"
#include "scene/EpisodeView.h"
#include "scene/CameraManager.h"
#include "scene/ObjectClasses.h"
#include "scene/ShipObject.h"
#include "scene/StaticObject.h"

#include <platform/d3dbackend.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Runs in the directory of the generated data, since the game's paths are relative to it, with the
// null backend recording calls in place of drawing.
class DataSetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The old directory has to be read before the change, or there would be nothing to return
        // to.
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        ASSERT_EQ(chdir(KELVOR_BIN_DIR), 0);
        // Set only once the change has succeeded. TearDown also runs after a failed SetUp and must
        // not change back to a directory that was never stored.
        moved = true;
        log = std::string(::testing::TempDir()) + "scenedata.log";
        LogCreate(log.c_str());
        // The window and display settings have to be in place before the device starts below.
        WindowForceHeadless(true);
        WindowSetHeadlessDesktop(1280, 1024);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        ASSERT_TRUE(StartViewDevice(RenderBackend::Null, 640));
    }
    void TearDown() override
    {
        StopViewDevice();
        if (moved) {
            ASSERT_EQ(chdir(cwd), 0);
        }
    }
    char cwd[4096];
    bool moved = false;
    std::string log;
};

// Turns a class number from GetObjectClass into an object: 1 to 4 are ships, 5 to 8 spaceships.
// Any number without a branch, including 0 for an unknown class and the star sky, gives null, so
// callers filter or assert.
std::unique_ptr<CSceneObject> Make(CConfig* config, const char* section, int cls)
{
    if (cls >= 1 && cls <= 4)
        return std::make_unique<CShipObject>(config, section);
    if (cls >= 5 && cls <= 8)
        return std::make_unique<CSpaceshipObject>(config, section);
    if (cls == kClassBird)
        return std::make_unique<CBirdObject>(config, section);
    if (cls == kClassStatic)
        return std::make_unique<CStaticObject>(config, section);
    return nullptr;
}

} // namespace

TEST_F(DataSetTest, EveryEpisodeLoadsAndDrawsWithAllItsFiles)
{
    CConfig data("data\\data.ltx", 0, 0);
    int sets = data.GetLineCount("sets");
    ASSERT_EQ(sets, 4);
    const char* ships[] = {"ship41", "ship31", "ship32", "ship21", "ship22",
                           "ship23", "ship11", "ship12", "ship13", "ship14"};
    for (int e = 0; e < sets; ++e) {
        char key[kConfigValueSize], episode[kConfigValueSize], file[kConfigValueSize];
        // Each line of the list yields the name of an episode's section, and that section in turn
        // names the file with its objects.
        ASSERT_TRUE(data.GetLine("sets", e, key, episode));
        ASSERT_TRUE(data.GetString(episode, "objects", file)) << episode;
        CConfig level(file, 0, 0);
        iSceneEpisode = e;
        std::vector<std::unique_ptr<CSceneObject>> objects;
        // The list has no stored length here; the first failed GetLine ends it.
        for (int n = 0;; ++n) {
            char name[kConfigValueSize], value[kConfigValueSize];
            if (!level.GetLine("objects", n, name, value))
                break;
            int cls = GetObjectClass(&level, name);
            // Make has no branch for the sky, so without this skip the assertion below would fail.
            if (cls == kClassStarSky)
                continue;
            auto object = Make(&level, name, cls);
            ASSERT_NE(object, nullptr) << file << ": " << name;
            // A null visual means the mesh did not load. The assertion also protects the rendering
            // further down.
            ASSERT_NE(object->firstVisual, nullptr) << file << ": " << name << " " << object->visualName;
            // Every fleet model has its wreck.
            if (cls >= 1 && cls <= 8) {
                EXPECT_NE(object->secondVisual, nullptr) << file << ": " << name;
            }
            object->visible = true;
            objects.push_back(std::move(object));
        }
        for (const char* ship : ships)
            for (const std::string& n : {std::string(ship), std::string(ship) + "_e"}) {
                // Ten ships, each with an "_e" twin, must appear by name, twenty objects in every
                // episode.
                bool found = false;
                for (auto& o : objects)
                    found = found || n == o->name;
                EXPECT_TRUE(found) << file << " lacks " << n;
            }
        // Drawing binds (and so loads) every texture of every mesh, wrecks too.
        pD3DDevice->BeginScene();
        int before = Device.iPrimitives;
        for (auto& o : objects) {
            o->Render();
            // The second pass draws the wrecks, so their textures are loaded too. Objects without
            // one draw their first visual again.
            o->useSecondVisual = true;
            o->Render();
        }
        pD3DDevice->EndScene();
        // The total covers both passes. The floor catches meshes that load but draw next to
        // nothing.
        EXPECT_GT(Device.iPrimitives - before, 20000) << file;
        // Textures are dropped between episodes so that the next one has to load its own from
        // disk.
        TextureManager.Clear();
    }
    CCameraManager cameras(&data);
    // The kind of camera depends on its index: 0 is the fixed one, 1 the flying one.
    EXPECT_EQ(dynamic_cast<CCameraFixed*>(cameras.Find(0))->views.count, 5);
    EXPECT_GE(dynamic_cast<CCameraFly*>(cameras.Find(1))->points.count, 1);
    // No episode's object list is consulted for these meshes; they are loaded by name.
    for (const char* shot : {"bool.ogf", "bomb1.ogf", "rocket.ogf", "lght.ogf"}) {
        CVisual* v = LoadVisual(shot);
        ASSERT_NE(v, nullptr) << shot;
        pD3DDevice->BeginScene();
        EXPECT_GT(v->Render(1), 0);
        pD3DDevice->EndScene();
        delete v;
    }
}

#include "scene/EpisodeView.h"

// Budgets from the first measured frames (bench_scene): draw calls and the
// state changes that reach the backend, per frame of each episode's scene.
TEST_F(DataSetTest, EpisodeFramesStayWithinTheirBudgets)
{
    constexpr int kDrawBudget = 110, kStateBudget = 150;
    CConfig data("data\\data.ltx", 0, 0);
    for (const char* episode : {"galleys", "sail", "now", "future"}) {
        CEpisodeView view;
        std::string error;
        ASSERT_TRUE(view.Load(&data, episode, error)) << error;
        view.SetRenderStates();
        view.UseCamera(&data, "fixed4");
        // An unmeasured first frame lets textures load and initial states reach the device. The
        // second, recorded after the clear, shows the steady cost.
        view.RenderFrame();
        RenderNullClearCalls();
        view.RenderFrame();
        int draws = 0, states = 0;
        for (const std::string& call : RenderNullCalls()) {
            // rfind with position 0 is a prefix test. Whatever is neither a draw, a present nor a
            // clear counts as a state change.
            if (call.rfind("Draw", 0) == 0)
                ++draws;
            else if (call.rfind("Present", 0) != 0 && call.rfind("Clear", 0) != 0)
                ++states;
        }
        EXPECT_LE(draws, kDrawBudget) << episode;
        EXPECT_LE(states, kStateBudget) << episode;
        // A lower bound as well, because an almost empty scene would meet any budget.
        EXPECT_GT(draws, 40) << episode;
        // Objects and cameras go first, then the global camera pointer is cleared so that it
        // cannot outlast them into the next episode, and the textures go last.
        view.objects.clear();
        view.cameras.reset();
        pCameraHost = nullptr;
        TextureManager.Clear();
    }
}
