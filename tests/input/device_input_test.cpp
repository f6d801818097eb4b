// The render device hands the mouse to whoever holds the input: buttons from
// window messages, the cursor once a frame, and the devices with activation.
#include "engine/Device.h"
#include "engine/InputManager.h"
#include "engine/Log.h"

#include <platform/d3dbackend.h>
#include <platform/window.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/TestTemp.h"

namespace {

// Sends window messages to a headless render device and checks that mouse events reach the
// listener that has captured the input. The listener turns each callback into a line of text, so
// one comparison of vectors covers kind, button, position and order. The device is created and
// activated first, then the input manager, and only then does the listener capture. Button
// messages are checked straight after SendMessage, while the cursor is checked by letting the
// device run until the first move.
struct Mouse : CInputListener {
    std::vector<std::string> events;
    std::function<void()> onMove;
    void OnMousePress(int b, int x, int y) override { Add("press", b, x, y); }
    void OnMouseRelease(int b, int x, int y) override { Add("release", b, x, y); }
    void OnMouseDoubleClick(int b, int x, int y) override { Add("double", b, x, y); }
    void OnMouseMove(int x, int y) override
    {
        Add("move", x, y);
        if (onMove)
            onMove();
    }
    void Add(const char* what, int a, int b, int c = 0)
    {
        events.push_back(std::string(what) + " " + std::to_string(a) + " " + std::to_string(b) + " " +
                         std::to_string(c));
    }
};

TEST(DeviceInput, ButtonsAndTheCursorReachTheTopListener)
{
    const std::string log = UniqueTempPath("device_input.log");
    LogCreate(log.c_str());
    WindowForceHeadless(true);
    RenderSetBackend(RenderBackend::Null);
    D3DXInitialize();
    auto device = std::make_unique<CDevice>();
    device->Create();
    SendMessage(device->hWnd, WM_ACTIVATEAPP, TRUE, 0);
    // Before the application has its input manager the buttons go nowhere.
    SendMessage(device->hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 1));
    {
        CInputManager input(false);
        Mouse mouse;
        mouse.iCapture();
        SendMessage(device->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
        SendMessage(device->hWnd, WM_RBUTTONUP, 0, MAKELPARAM(-3, 5)); // captured, left of the window
        SendMessage(device->hWnd, WM_RBUTTONDBLCLK, 0, MAKELPARAM(7, 8));
        // The left button arrives as 0 and the right one as 1, and the negative x survives the
        // packing into the message.
        const std::vector<std::string> want = {"press 0 10 20", "release 1 -3 5", "double 1 7 8"};
        EXPECT_EQ(mouse.events, want);
        mouse.events.clear();
        // SetCursorPos takes screen coordinates, so the client point is converted first; the
        // listener should get the client point back.
        POINT at{33, 44};
        ClientToScreen(device->hWnd, &at);
        SetCursorPos(at.x, at.y);
        // Quitting from inside the move callback is what ends Run here.
        mouse.onMove = [&] { PostQuitMessage(0); };
        device->Run();
        ASSERT_FALSE(mouse.events.empty());
        EXPECT_EQ(mouse.events.front(), "move 33 44 0");
        mouse.iRelease();
    }
    device->Destroy();
    // The handle is read from the device object, so this has to come before the reset.
    DestroyWindow(device->hWnd);
    device.reset();
    MSG msg;
    // Empties the thread's queue, so that no leftover message, a quit above all, meets a later
    // test.
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    }
    D3DXUninitialize();
    std::remove(log.c_str());
}

} // namespace
