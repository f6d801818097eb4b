// A scene for placement tests: an object manager with both fleets, the
// device's view and screen set to a fixed camera over the boards, a window
// without a display, and the cursor aimed at cells by projection.
#pragma once

#include <platform/window.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "Camera.h"
#include "engine/Device.h"
#include "engine/Log.h"
#include "game/ObjectManager.h"
#include "tests/TestTemp.h"

struct PickScene : ::testing::Test {
    static constexpr float kW = 800, kH = 600;
    CObjectManager om;
    std::string logPath;
    int stateSet = 0;

    void SetUp() override
    {
        logPath = UniqueTempPath("pick.log");
        LogCreate(logPath.c_str());
        WindowForceHeadless(true);
        WNDCLASS wc{};
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "pick scene";
        RegisterClass(&wc);
        Device.hWnd = CreateWindowEx(0, wc.lpszClassName, "", 0, 40, 30, 800, 600, nullptr, nullptr, nullptr, nullptr);
        Device.iWidth = static_cast<int>(kW);
        Device.iHeight = static_cast<int>(kH);
        Device.mView = testcam::LookAt({11.5f, 14, -5}, {11.5f, 0, 6});
        for (const char* suffix : {"", "_e"})
            for (int size = 4; size >= 1; --size)
                for (int k = 1; k <= kFleetCount[size - 1]; ++k)
                    om.AdoptShip(new CBoardShip(("ship" + std::to_string(size) + std::to_string(k) + suffix).c_str(),
                                                size));
        om.SetStateChanger([this](int s) { stateSet = s; });
        om.OnGameStateChanged(CObjectManager::kPlacement);
    }
    void TearDown() override
    {
        DestroyWindow(Device.hWnd);
        Device.hWnd = nullptr;
        std::remove(logPath.c_str());
    }
    // Puts the cursor over a world point (screen coordinates of the window).
    void AimAt(WorldPoint p)
    {
        float sx, sy;
        ASSERT_TRUE(testcam::Project(Device.mView, p, kW, kH, sx, sy));
        POINT pt{static_cast<int>(sx), static_cast<int>(sy)};
        ClientToScreen(Device.hWnd, &pt);
        SetCursorPos(pt.x, pt.y);
    }
    void AimAtCell(const CBoard& board, int x, int y)
    {
        AimAt({board.OriginX() + x + 0.5f, 0, board.OriginZ() + y + 0.5f});
    }
    std::string Log() const
    {
        std::ifstream in(logPath);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};
