// Both boards and both fleets of a sea episode drawn through OpenGL, with and
// without their reflection; the frame is kept as a picture for a look.
#include "tests/BackBuffer.h"
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include <platform/d3dbackend.h>
#include <platform/window.h>

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/Computer.h"
#include "game/GameMessage.h"
#include "game/ObjectManager.h"
#include "scene/CameraManager.h"
#include "scene/EpisodeView.h"
#include "scene/SceneObject.h"

namespace {

namespace fs = std::filesystem;

std::string ObjectList()
{
    // The list and the sections grow separately and are joined at the end, because a name added
    // after the first section would belong to that section. The enemy's four, for example, adds
    // the line ship41_e and a section with class ship4 and visual sail4.vcn.
    std::string list = "[objects]\nwater\n", sections;
    for (const char* side : {"", "_e"})
        for (int size = 4; size >= 1; --size)
            for (int k = 1; k <= kFleetCount[size - 1]; ++k) {
                const std::string name = "ship" + std::to_string(size) + std::to_string(k) + side;
                list += name + "\n";
                sections += "[" + name + "]\nclass = ship" + std::to_string(size) + "\nname = " + name +
                            "\nvisual = sail" + std::to_string(size) + ".vcn\ndelta_h = 0.05\npriority = 5\n";
            }
    // Transparent and with a higher priority number than the ships, so the water is drawn over
    // them.
    sections += "[water]\nclass = static\nname = water\nvisual = sea_water.ogf\ntransparent = 1\npriority = 9\n";
    return list + sections;
}

class SceneGl : public ::testing::Test {
protected:
    // Builds a private data folder from links to the generated files, makes it the working
    // directory and starts the GL device there. Without the files or a display the test is
    // skipped, not failed.
    void SetUp() override
    {
        const fs::path bin = KELVOR_BIN_DIR;
        if (!fs::exists(bin / "data" / "meshes" / "sail4.vcn") || !fs::exists(bin / "data" / "maps" / "zone.jpg"))
            GTEST_SKIP() << "no generated meshes or cell pictures";
        ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
        dir = fs::path(::testing::TempDir()) / ("boards_scene_" + std::to_string(::getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data" / "maps");
        fs::create_directory_symlink(bin / "data" / "meshes", dir / "data" / "meshes");
        // The maps folder is a real one with a link for each entry, so a new file written into it
        // stays out of the generated data.
        for (const auto& e : fs::directory_iterator(bin / "data" / "maps"))
            fs::create_symlink(e.path(), dir / "data" / "maps" / e.path().filename());
        ASSERT_EQ(chdir(dir.c_str()), 0);
        LogCreate("test.log");
        RenderSetBackend(RenderBackend::GL);
        ASSERT_EQ(D3DXInitialize(), S_OK);
        if (D3DXGetDeviceCount() == 0)
            GTEST_SKIP() << "no GL display";
        iVideoWidth = 640;
        iVideoBPP = 32;
        iD3DXDevice = -1;
        dwDeviceFlags = 0;
        Device.Create();
        ASSERT_NE(pD3DDevice, nullptr);
        started = true;
    }
    void TearDown() override
    {
        // A skipped or failed setup leaves no device to stop.
        if (!started)
            return;
        // The manager and its models are released while the device still exists.
        om.reset();
        StopViewDevice();
        ASSERT_EQ(chdir(cwd), 0);
    }

    void BuildScene()
    {
        const std::string text = ObjectList();
        CConfig config(text.data(), static_cast<int>(text.size()), 0, 1);
        om = std::make_unique<CObjectManager>();
        om->LoadObjects(&config, "objects");
        om->OnGameStateChanged(CObjectManager::kPlacement);
        // Both fleets as the computer lays them out; ours crosses over mirrored twice.
        for (CBoard* board : {&om->EnemyBoard(), &om->OwnBoard()}) {
            // Takes the computer's messages and passes on only the ship cells; the rest of the
            // protocol has no receiver here.
            struct Port : CMessagePort {
                CBoard* board;
                void Send(int code, int a, int b) override
                {
                    if (code == MSG_SEND_SHIP)
                        board->ReceiveShipCell(a, b);
                }
            } port;
            port.board = board;
            const bool own = board == &om->OwnBoard();
            // The board asks for enemy names, so for the own board the suffix is cut off: ship41_e
            // becomes ship41. The flag is captured by value because the finder outlives this round
            // of the loop.
            board->SetShipFinder([this, own](const char* name) -> CBoardShip* {
                std::string n = name;
                if (own)
                    n.erase(n.size() - 2); // the "_e"
                return om->FindShip(n.c_str());
            });
            CComputer placer(&port);
            // The connected message starts the computer's placement, and it is then advanced
            // without any time passing until its fleet is laid out.
            placer.OnNetMessage(MSG_CONNECTED, 0, 0);
            while (placer.GetState() == CComputer::gsPlacement)
                placer.Advance(0.0f);
            // Must wait until all cells are in, since a ship's place follows from its complete set
            // of cells.
            board->ArrangeShips();
        }
        // Placement hides the ships, so they are shown by hand for the picture.
        for (int i = 0; i < om->ShipCount(); ++i)
            om->ShipAt(i)->bVisible = true;
        // A few shots on the enemy board, and the glass cracked by hits.
        om->EnemyBoard().MarkMiss(4, 4);
        om->EnemyBoard().MarkMiss(6, 2);
        const CBoardShip* target = om->EnemyBoard().ShipAt(0);
        // Aims at the first cell of a listed ship, so the hit lies on a ship whatever layout the
        // seed gave.
        om->EnemyBoard().MarkHit(target->CellAt(0).x, target->CellAt(0).y);
        om->SetScreenSize(640, 480);
        // Holes appear only by chance and only if bullet pictures were loaded; without pictures
        // this loop would not end.
        while (om->BulletHoleCount() < 2)
            om->AddBulletHole();
        // Moves the models to the places their ships have on the boards.
        om->OnFrame();
    }

    std::vector<std::uint32_t> Frame(bool reflections)
    {
        om->bReflections = reflections;
        D3DXMATRIX view = CameraViewMatrix({11.5f, 9.0f, -6.0f}, {0.0f, -0.6f, 1.0f}, {0.0f, 1.0f, 0.0f});
        // The angle is half of a 60 degree vertical view, so h is about 1.732, and _11 becomes
        // 1.299 for the 4:3 picture. The depth terms map a distance of 0.3 to 0 and 300 to 1.
        const float nearZ = 0.3f, farZ = 300.0f, h = 1.0f / std::tan(0.5236f);
        D3DXMATRIX proj{};
        proj._11 = h * 480.0f / 640.0f, proj._22 = h, proj._33 = farZ / (farZ - nearZ), proj._34 = 1.0f;
        proj._43 = -nearZ * farZ / (farZ - nearZ);
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
        pD3DDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &proj);
        // The scene code reads the matrices from Device as well as from the render device, so both
        // must hold the same ones.
        Device.mView = view;
        Device.mProjection = proj;
        D3DXMatrixMultiply(&Device.mViewProjection, &view, &proj);
        // Repeats the eye position of the view above; the drawing order of the boards depends on
        // its x.
        Device.vCameraPos = {11.5f, 9.0f, -6.0f};
        D3DLIGHT7 sun{};
        sun.dltType = D3DLIGHT_DIRECTIONAL;
        sun.dcvDiffuse = {1, 1, 0.9f, 1};
        sun.dvDirection = {0.3f, -1.0f, 0.5f};
        pD3DDevice->SetLight(0, &sun);
        pD3DDevice->LightEnable(0, TRUE);
        pD3DDevice->SetRenderState(D3DRENDERSTATE_AMBIENT, 0xFF404040);
        pD3DX->SetClearColor(0xFF102030);
        pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
        EXPECT_EQ(pD3DDevice->BeginScene(), D3D_OK);
        om->Render();
        EXPECT_EQ(pD3DDevice->EndScene(), D3D_OK);
        return ReadBackBuffer(width, height);
    }

    char cwd[4096] = {};
    fs::path dir;
    // Set only once the device is up, and tells TearDown whether there is something to undo.
    bool started = false;
    std::unique_ptr<CObjectManager> om;
    int width = 0, height = 0;
};

TEST_F(SceneGl, BoardsAndFleetsWithTheirReflection)
{
    SRand(2);
    BuildScene();
    // The mirror is seen through the cells; the sea surface goes over it.
    CSceneObject* water = om->FindObject("water");
    ASSERT_NE(water, nullptr);
    water->visible = false;
    // No frame step lies between the two drawings, so a differing pixel can only come from the
    // mirror pass.
    const auto plain = Frame(false);
    const auto mirrored = Frame(true);
    ASSERT_FALSE(plain.empty());
    ASSERT_EQ(plain.size(), mirrored.size());
    // Written to the folder the test was started from, as the working directory is now the
    // temporary one.
    WriteBmp(fs::path(cwd) / "boards_scene_mirror.bmp", width, height, mirrored);
    int board = 0, differ = 0;
    for (std::size_t i = 0; i < plain.size(); ++i) {
        // Compares with the clear colour without its alpha byte, so this counts the pixels that
        // something was drawn on.
        board += plain[i] != 0x102030;
        differ += plain[i] != mirrored[i];
    }
    // The boards fill a good part of the view; the mirror pass adds the
    // ships' reflections.
    EXPECT_GT(board, static_cast<int>(plain.size() / 5));
    EXPECT_GT(differ, 200);
    water->visible = true;
    // The kept picture shows the scene as in the game, with the water back over the reflections.
    WriteBmp(fs::path(cwd) / "boards_scene.bmp", width, height, Frame(true));
}

} // namespace
