// Cursor picking: the cell under a projected cursor for both boards and the
// game's kinds of camera, and the edges of the boards and of the view.
#include "game/CursorPick.h"

#include <gtest/gtest.h>

#include "Camera.h"

namespace {

using testcam::LookAt;
using testcam::V;

struct CameraCase {
    const char* name;
    V eye, at;
};
// Fixed views over each board and the middle, a low fly-by, a free camera
// looking along the boards from a corner, and one straight from above.
const CameraCase kCameras[] = {
    {"fixed own", {6, 9, -4}, {6, 0, 6}},
    {"fixed enemy", {17, 9, -4}, {17, 0, 6}},
    {"fixed middle", {11.5f, 16, -6}, {11.5f, 0, 6}},
    {"fly low", {-3, 2.5f, 6}, {11.5f, 0, 6}},
    {"free corner", {25, 7, 14}, {6, 0, 2}},
    {"from above", {11.5f, 30, 6}, {11.5f, 0, 6.001f}},
};

TEST(CursorPick, TheCellUnderAProjectedCellCentreIsThatCell)
{
    const float w = 800, h = 600;
    for (const CameraCase& cam : kCameras) {
        const D3DMATRIX view = LookAt(cam.eye, cam.at);
        int seen = 0;
        for (int board = 0; board < 2; ++board)
            for (int x = 0; x < kBoardSize; ++x)
                for (int y = 0; y < kBoardSize; ++y) {
                    const float ox = board ? kEnemyBoardX : kOwnBoardX;
                    float sx, sy;
                    if (!testcam::Project(view, {ox + x + 0.5f, 0, kBoardZ + y + 0.5f}, w, h, sx, sy) || sx < 0 ||
                        sy < 0 || sx >= w || sy >= h)
                        continue;
                    ++seen;
                    WorldPoint p;
                    ASSERT_TRUE(CursorPick::Water(CursorPick::Ray(view, sx, sy, w, h), p)) << cam.name;
                    Cell c;
                    EXPECT_EQ(CursorPick::Cell(p.x, p.z, kOwnBoardX, kBoardZ, kEnemyBoardX, kBoardZ, c),
                              board ? coEnemy : coOwn)
                        << cam.name << " " << x << "," << y;
                    EXPECT_EQ(c, (Cell{x, y})) << cam.name;
                }
        EXPECT_GT(seen, 20) << cam.name;
    }
}

TEST(CursorPick, TheBoardsEndBeforeTheirFarEdge)
{
    struct {
        float x, z;
        PickResult want;
        Cell cell;
    } cases[] = {
        {10.99f, 5.5f, coOwn, {9, 4}}, {11.0f, 5.5f, coNone, {}},    {1.0f, 1.0f, coOwn, {0, 0}},
        {0.99f, 5.0f, coNone, {}},     {12.0f, 10.99f, coEnemy, {0, 9}}, {21.99f, 1.0f, coEnemy, {9, 0}},
        {22.0f, 5.0f, coNone, {}},     {5.0f, 11.0f, coNone, {}},
    };
    for (const auto& k : cases) {
        Cell c{-1, -1};
        EXPECT_EQ(CursorPick::Cell(k.x, k.z, kOwnBoardX, kBoardZ, kEnemyBoardX, kBoardZ, c), k.want) << k.x;
        if (k.want != coNone) {
            EXPECT_EQ(c, k.cell) << k.x;
        }
    }
}

TEST(CursorPick, RaysAlongOrAwayFromTheWaterMeetNoBoard)
{
    WorldPoint p{};
    // Level with the horizon through the middle of the screen.
    const D3DMATRIX level = LookAt({6, 3, -5}, {6, 3, 5});
    EXPECT_FALSE(CursorPick::Water(CursorPick::Ray(level, 400, 300, 800, 600), p));
    // The sky above the horizon would meet the water behind the camera.
    const D3DMATRIX tilted = LookAt({6, 3, -5}, {6, 2, 5});
    EXPECT_FALSE(CursorPick::Water(CursorPick::Ray(tilted, 400, 0, 800, 600), p));
    EXPECT_TRUE(CursorPick::Water(CursorPick::Ray(tilted, 400, 599, 800, 600), p));
    // A camera under the water looking down sees nothing of the boards.
    const D3DMATRIX under = LookAt({6, -2, 6}, {6, -10, 6.01f});
    EXPECT_FALSE(CursorPick::Water(CursorPick::Ray(under, 400, 300, 800, 600), p));
}

} // namespace
