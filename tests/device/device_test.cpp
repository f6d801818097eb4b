// CDevice on the null render backend with windows without a display: the
// hardware survey, creation and its fallbacks, the main loop and the frame.
#include "engine/Device.h"
#include "engine/InputManager.h"
#include "engine/Log.h"

#include <platform/d3dbackend.h>
#include <platform/system.h>
#include <platform/window.h>

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

namespace {

// The fake clock: SetUp resets it to 0 and installs Now as the time source, so elapsed time in a
// test is exactly what the test adds here.
std::int64_t g_now = 0;
std::int64_t Now() { return g_now; }
constexpr std::int64_t kSecond = 1000000000; // the counter counts nanoseconds

// Message boxes land here as "caption: text", for example "Engine error: DDERR_INVALIDMODE", so no
// test waits for a user.
std::vector<std::string> g_boxes;
void Box(const char* caption, const char* text) { g_boxes.push_back(std::string(caption) + ": " + text); }

// One recorder sits in five lists of the device, so a single vector holds the order of calls
// across the lists. Render events also carry the number of backend calls made before them: "3d@2"
// means that two calls were recorded when OnRender ran.
struct Recorder : CFrameListener, CRenderListener, CRender2DListener, CDeviceCreateListener, CDeviceDestroyListener {
    std::vector<std::string> events;
    // Runs inside the frame, after the event is noted. Tests use it to move the clock or to post
    // the message that ends Run.
    std::function<void()> onFrame;
    void OnFrame() override
    {
        events.push_back("frame");
        if (onFrame)
            onFrame();
    }
    void OnRender() override { events.push_back("3d@" + std::to_string(RenderNullCalls().size())); }
    void OnRender2D() override { events.push_back("2d@" + std::to_string(RenderNullCalls().size())); }
    void OnDeviceCreate() override { events.push_back("create"); }
    void OnDeviceDestroy() override { events.push_back("destroy"); }
    // Counts exact matches, so "3d" does not find "3d@2".
    int Count(const std::string& e) const { return static_cast<int>(std::count(events.begin(), events.end(), e)); }
};

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Headless windows, the fake clock and the null backend are all in place before the device
        // is constructed, so nothing in it can reach a real display or real time.
        WindowForceHeadless(true);
        WindowSetHeadlessDesktop(1280, 1024);
        g_now = 0;
        SetTimeSource(Now);
        RenderSetBackend(RenderBackend::Null);
        RenderNullSetDisplay(RenderNullDefaultDisplay());
        D3DXInitialize();
        // These settings are globals, and Create itself rewrites some of them when it falls back,
        // so each test starts again from 640 wide, 32 bits, windowed and no selected device.
        iVideoWidth = 640;
        iVideoBPP = 32;
        iD3DXDevice = -1;
        dwDeviceFlags = 0;
        // ctest runs tests in parallel processes: one log each.
        logPath = UniqueTempPath("device") + ".log";
        LogCreate(logPath.c_str());
        g_boxes.clear();
        SetMessageBoxHook(Box);
        device = std::make_unique<CDevice>();
        device->FrameList.Add(&rec, 0);
        device->RenderList.Add(&rec, 0);
        device->Render2DList.Add(&rec, 0);
        device->CreateList.Add(&rec, 0);
        device->DestroyList.Add(&rec, 0);
    }
    void TearDown() override
    {
        // Destroy may end in an engine error, which is thrown as an int. It is swallowed here so
        // that the remaining cleanup still runs.
        try {
            device->Destroy();
        } catch (int) {
        }
        if (device->hWnd)
            DestroyWindow(device->hWnd);
        device.reset();
        MSG msg;
        // The queue outlives the device. A quit or close left in it would end the Run of the next
        // test in this process before its first frame.
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
        // The forced loss and the two hooks below are state of the whole process, so they are put
        // back even when a test stopped halfway at a failed ASSERT.
        RenderForceSurfacesLost(false);
        D3DXUninitialize();
        SetTimeSource(nullptr);
        SetMessageBoxHook(nullptr);
        std::remove(logPath.c_str());
    }

    // Reads the file afresh on each call. A missing file, or one with no more than its two heading
    // lines, gives an empty vector, so back() on the result is valid only after something has been
    // logged.
    std::vector<std::string> Log()
    {
        std::ifstream in(logPath);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);)
            lines.push_back(line);
        // The date line and the empty line of a fresh log.
        lines.erase(lines.begin(), lines.begin() + std::min<std::size_t>(2, lines.size()));
        return lines;
    }
    // Compares whole lines including leading spaces: " HRESULT = 0" and "HRESULT = 0" are
    // different lines.
    bool Logged(const std::string& line)
    {
        auto l = Log();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    int LoggedCount(const std::string& line)
    {
        auto l = Log();
        return static_cast<int>(std::count(l.begin(), l.end(), line));
    }
    // SendMessage runs the window procedure before it returns, so the device has already reacted
    // when the next line of the test executes.
    void Activate(bool active) { SendMessage(device->hWnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0); }

    std::string logPath;
    std::unique_ptr<CDevice> device;
    Recorder rec;
};

TEST_F(DeviceTest, AnalysisPicksTheBestScoringDevice)
{
    using D = RenderNullDevice;
    // A transform and lighting device is ignored: alone it leaves -1, and beside a 2D device the
    // 2D one at index 1 wins. Two equal raster devices give 0, so a tie goes to the first. Between
    // two 2D devices the flag set to true decides for index 1. An empty list leaves -1.
    struct Case {
        std::vector<D> devices;
        int selected;
    } cases[] = {
        {{D{D3DX_HWLEVEL_TL, true}}, -1},
        {{D{D3DX_HWLEVEL_RASTER, true}, D{D3DX_HWLEVEL_RASTER, true}}, 0},
        {{D{D3DX_HWLEVEL_TL, true}, D{D3DX_HWLEVEL_2D, false}}, 1},
        {{D{D3DX_HWLEVEL_REFERENCE, false}}, 0},
        {{D{D3DX_HWLEVEL_2D, false}, D{D3DX_HWLEVEL_2D, true}}, 1},
        {{}, -1},
    };
    for (const Case& c : cases) {
        RenderNullDisplay display = RenderNullDefaultDisplay();
        display.devices = c.devices;
        RenderNullSetDisplay(display);
        // Starting from -1 keeps an index chosen in the case before from passing for the result of
        // this one.
        iD3DXDevice = -1;
        device->AnalyseHardware();
        EXPECT_EQ(iD3DXDevice, c.selected);
    }
    // The last survey (no device at all) and one with a device, line by line.
    RenderNullSetDisplay(RenderNullDefaultDisplay());
    // A fresh log drops the lines of the table's cases, so the whole file can be compared with a
    // single survey.
    LogCreate(logPath.c_str());
    iD3DXDevice = -1;
    device->AnalyseHardware();
    std::vector<std::string> expected = {
        "DEVICE: Analysing hardware...",
        "* Device count:  1",
        "* Device  0",
        "    Name        : Null renderer 0",
        "    On Primary  : YES",
        "    HW Level    : 3D Rasterization, Transform & Lighting - ignored ",
        "    CalculatedAL: 0",
        "DEVICE: Finish analysing hardware.",
        "DEVICE: Selected device: -1",
    };
    EXPECT_EQ(Log(), expected);
}

TEST_F(DeviceTest, CreateLogsTheAttemptAndFillsTheInterfaces)
{
    device->Create();
    ASSERT_TRUE(device->bCreated);
    // The full log is compared, so an added, missing or reordered line fails here. The height 480
    // in "640x480x32" is derived, since only the width 640 is set.
    std::vector<std::string> expected = {
        "DEVICE: Create", "DEVICE: CreateRenderWindow", "640x480x32", "First Create Context begin...", "",
        "dwFlags = 0", "dwColorBits = -1", "dwDepthBits = -1", "dwStencilBits = -1", "dwNumBB = 1",
        " HRESULT = 0", "! Engine error:  S_OK", "Ok",
    };
    EXPECT_EQ(Log(), expected);
    EXPECT_TRUE(pD3DX && pD3DDevice && pD3D && pDD && pPrimary && pBackBuffer && pZBuffer);
    EXPECT_EQ(rec.Count("create"), 1);
    device->Create(); // already there: nothing
    EXPECT_EQ(rec.Count("create"), 1);
    // Set by hand to look like a bound texture, so that the reset to -1 in Destroy becomes
    // visible.
    device->iCurrentTexture = 4;
    device->Destroy();
    EXPECT_EQ(rec.Count("destroy"), 1);
    EXPECT_EQ(device->iCurrentTexture, -1); // the next device has nothing bound
    EXPECT_TRUE(!pD3DX && !pD3DDevice && !pD3D && !pDD && !pPrimary && !pBackBuffer && !pZBuffer);
    EXPECT_EQ(Log().back(), "DEVICE: Destroy");
    // With an empty log, a second Destroy shows that it does nothing: not even its usual line is
    // written.
    LogCreate(logPath.c_str());
    device->Destroy();
    EXPECT_TRUE(Log().empty());
}

// Only the width is asked for. On a 1024x768 desktop, 900 is not a supported width and becomes
// 640x480, while 1280 is larger than the desktop and becomes 1024x768. A window as large as the
// desktop loses its border; 512x384 keeps it.
TEST_F(DeviceTest, SizesSnapToTheSupportedListAndTheDesktop)
{
    WindowSetHeadlessDesktop(1024, 768);
    struct Case {
        int width;
        int w, h;
        bool borderless;
    } cases[] = {{900, 640, 480, false}, {1024, 1024, 768, true}, {1280, 1024, 768, true}, {512, 512, 384, false}};
    for (const Case& c : cases) {
        iVideoWidth = c.width;
        // Create does nothing while a device exists, so each case needs the Destroy at its end for
        // the new width to count.
        device->Create();
        EXPECT_EQ(device->iWidth, c.w) << c.width;
        EXPECT_EQ(device->iHeight, c.h) << c.width;
        // WS_POPUP is the highest bit of the style and GetWindowLong returns a signed value, so
        // the cast keeps the mask test in unsigned arithmetic.
        bool popup = (static_cast<DWORD>(GetWindowLong(device->hWnd, GWL_STYLE)) & WS_POPUP) != 0;
        EXPECT_EQ(popup, c.borderless) << c.width;
        device->Destroy();
    }
}

TEST_F(DeviceTest, FallbacksWalkFrom32BitsToWindowedToFullScreen)
{
    // Each display allows just one way out. With only a 16-bit mode, the 32-bit full-screen
    // request ends in 16 bits. With no modes at all it ends in a window, and the setting reads 32
    // bits again. Without windowed support, a windowed request ends in full screen.
    struct Case {
        const char* name;
        DWORD flags;
        std::vector<D3DX_VIDMODEDESC> modes;
        bool windowed;
        std::vector<std::string> lines;
        int bpp;
        bool fullScreen;
    } cases[] = {
        {"16-bit roll-back", kDeviceFullScreen, {{640, 480, 16, 60}}, true,
         {"Second Create Context (try 16 bit) begin...", "! Error: Failed to initialize 24/32 bit display mode.",
          "! Rolling back to 16 bit."},
         16, true},
        {"windowed roll-back", kDeviceFullScreen, {}, true,
         {"3 Create Context (try Windowed) begin...", "! Error: Failed to initialize fullscreen mode.",
          "! Rolling back to windowed."},
         32, false},
        {"full-screen switch", 0, {{640, 480, 32, 60}}, false,
         {"4 Create Context (try Full Screen) begin...", "! Error: Failed to initialize windowed mode.",
          "! Switching to fullscreen."},
         32, true},
    };
    for (const Case& c : cases) {
        RenderNullDisplay display = RenderNullDefaultDisplay();
        display.modes = c.modes;
        display.windowed = c.windowed;
        RenderNullSetDisplay(display);
        // A fallback writes what it obtained back into the settings, so both are set again for
        // each case; otherwise the 16 bits of the first case would be the request of the second.
        iVideoBPP = 32;
        dwDeviceFlags = c.flags | kDeviceTripleBuffer;
        LogCreate(logPath.c_str());
        device->Create();
        // Stops the whole test, because the checks below read the style of a window that would not
        // be there.
        ASSERT_TRUE(device->bCreated) << c.name;
        for (const std::string& line : c.lines)
            EXPECT_TRUE(Logged(line)) << c.name << ": " << line;
        EXPECT_EQ(iVideoBPP, c.bpp) << c.name;
        EXPECT_EQ(device->bFullScreen, c.fullScreen) << c.name;
        EXPECT_EQ((dwDeviceFlags & kDeviceFullScreen) != 0, c.fullScreen) << c.name;
        EXPECT_EQ(rec.Count("create"), 1) << c.name;
        // The window takes the form of the mode that was obtained.
        bool popup = (static_cast<DWORD>(GetWindowLong(device->hWnd, GWL_STYLE)) & WS_POPUP) != 0;
        EXPECT_EQ(popup, c.fullScreen) << c.name;
        device->Destroy();
        // Create and destroy events are counted per case, so the count of one starts over here.
        rec.events.clear();
    }
    // A windowed attempt also drops triple buffering from the settings.
    EXPECT_EQ(dwDeviceFlags & kDeviceTripleBuffer, 0u);
}

TEST_F(DeviceTest, NoDisplayAtAllIsAnEngineError)
{
    RenderNullDisplay display = RenderNullDefaultDisplay();
    display.modes.clear();
    display.windowed = false;
    RenderNullSetDisplay(display);
    // With no modes and no windowed support each attempt fails. The last error is then logged,
    // shown in a box and thrown as an int, in place of a normal return with bCreated false.
    EXPECT_THROW(device->Create(), int);
    EXPECT_FALSE(device->bCreated);
    EXPECT_TRUE(Logged("4 Create Context (try Full Screen) begin..."));
    EXPECT_EQ(Log().back(), "! Engine error:  DDERR_INVALIDMODE");
    // The fatal check comes first because indexing an empty vector would be undefined.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Engine error: DDERR_INVALIDMODE");
}

TEST_F(DeviceTest, ContextThatIsNotThereQuitsWithMinus2002)
{
    RenderForceNullContext();
    // Unlike the failed modes above, this Create returns normally. The failure shows only in
    // bCreated and in the code that Run returns, so a caller has to look at one of them.
    device->Create();
    EXPECT_FALSE(device->bCreated);
    EXPECT_EQ(device->Run(), -2002);
}

TEST_F(DeviceTest, FrameTimeIsClampedAndTheRateSmoothed)
{
    device->Create();
    // An inactive device runs no frames, and without frames the hook below could never end Run.
    Activate(true);
    std::vector<float> times, rates;
    // A long first step, one of zero, then 1/60 s for the rest. The long one tests the upper limit
    // of 0.05 s and the zero one the division by the frame time.
    std::vector<std::int64_t> steps = {kSecond / 5, 0, kSecond / 60};
    std::size_t frame = 0;
    // The hook samples the values of the current frame and then moves the clock, so a step added
    // in one frame is measured by the next. The quit is posted in frame 1003, and no frame may
    // follow it.
    rec.onFrame = [&] {
        times.push_back(device->fFrameTime);
        rates.push_back(device->fFrameRate);
        if (++frame == 1003)
            PostQuitMessage(0);
        // Frame 1 adds steps[1], which is 0; frame 2 and all later ones add steps[2], because the
        // index stops at 2.
        g_now += steps[std::min<std::size_t>(frame, 2)];
    };
    // The first step counts from the counter the device stored last, so the first frame measures
    // exactly 0.2 s.
    g_now = device->iLastCounter + steps[0];
    EXPECT_EQ(device->Run(), 0);
    ASSERT_EQ(times.size(), 1003u);
    EXPECT_FLOAT_EQ(times[0], 0.05f); // a 0.2 s frame
    // The rate starts at 30 and takes one hundredth of each new value. The clamped 0.05 s counts
    // as 20 frames a second, which gives 29.7 + 0.2 = 29.9.
    EXPECT_NEAR(rates[0], 30 * 0.99f + 20 * 0.01f, 1e-4f);
    EXPECT_EQ(times[1], 0.0f); // no time passed: the rate stays
    EXPECT_FLOAT_EQ(rates[1], rates[0]);
    EXPECT_NEAR(times.back(), 1 / 60.0f, 1e-6f);
    // After 1001 frames of 1/60 s the distance to 60 has shrunk from 30.1 by 0.99 to the power
    // 1001, to about 0.001, well inside the tolerance.
    EXPECT_NEAR(rates.back(), 60, 0.1f);
}

TEST_F(DeviceTest, NoFramesWhileInactiveButTheQuitKeysStillWork)
{
    struct Case {
        bool active;
        UINT message;
        WPARAM wParam;
    } cases[] = {
        {true, WM_KEYDOWN, VK_F12},
        {true, WM_SYSCOMMAND, SC_CLOSE},
        {false, WM_SYSCOMMAND, SC_CLOSE},
        {false, WM_KEYDOWN, VK_F12},
    };
    device->Create();
    for (const Case& c : cases) {
        Activate(c.active);
        rec.events.clear();
        // In the active cases the message comes from within a frame, which proves that frames ran
        // before the quit.
        rec.onFrame = [&] { PostMessage(device->hWnd, c.message, c.wParam, 0); };
        if (!c.active)
            PostMessage(device->hWnd, c.message, c.wParam, 0);
        // While inactive no frame calls the hook, so the message must already be queued before Run
        // starts, or Run would have nothing to end it.
        bool quits = c.active || c.message == WM_SYSCOMMAND;
        if (!quits) {
            // F12 is not seen while inactive; only the close ends this one.
            PostMessage(device->hWnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        }
        // The smoothed rate must come out of an inactive Run unchanged, as time spent in the
        // background is not a frame.
        float rate = device->fFrameRate;
        EXPECT_EQ(device->Run(), 0);
        if (c.active) {
            EXPECT_GE(rec.Count("frame"), 1);
        } else {
            EXPECT_EQ(rec.Count("frame"), 0);
            EXPECT_EQ(device->fFrameRate, rate);
        }
    }
    // The log is not restarted between the cases, so it holds one line for each of the four runs.
    EXPECT_EQ(LoggedCount("DEVICE: Run"), 4);
    Activate(true);
    // The window is not full screen here, yet an active device answers the move command itself,
    // with 1.
    EXPECT_EQ(SendMessage(device->hWnd, WM_SYSCOMMAND, SC_MOVE, 0), 1);
}

// Writes each call as "what button x,y", so "press 0 10,20" is the left button and 1 is the right
// one. A move has no button and is noted with 0.
struct MouseRecorder : CInputListener {
    std::vector<std::string> calls;
    void Note(const char* what, int button, int x, int y)
    {
        calls.push_back(std::string(what) + " " + std::to_string(button) + " " + std::to_string(x) + "," +
                        std::to_string(y));
    }
    void OnMousePress(int b, int x, int y) override { Note("press", b, x, y); }
    void OnMouseRelease(int b, int x, int y) override { Note("release", b, x, y); }
    void OnMouseDoubleClick(int b, int x, int y) override { Note("double", b, x, y); }
    void OnMouseMove(int x, int y) override { Note("move", 0, x, y); }
    void OnDeactivate() override {}
};

TEST_F(DeviceTest, MouseMessagesAndTheCursorReachTheTopInputListener)
{
    device->Create();
    Activate(true);
    // No input manager yet: clicks only take the default way.
    SendMessage(device->hWnd, WM_LBUTTONDOWN, 0, MAKELPARAM(1, 2));

    // Nothing hands the manager to the device: constructing it is enough for the window procedure
    // to find it, and the same kind of click now reaches the listener on top.
    CInputManager input(false);
    MouseRecorder top;
    input.Push(&top);
    SendMessage(device->hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    SendMessage(device->hWnd, WM_LBUTTONUP, 0, MAKELPARAM(11, 21));
    SendMessage(device->hWnd, WM_RBUTTONDBLCLK, MK_RBUTTON, MAKELPARAM(30, 40));
    // The coordinates are packed as two 16-bit words, 0xFFFD and 0xFFFC. They must be read as
    // signed, or -3,-4 would arrive as 65533,65532.
    SendMessage(device->hWnd, WM_RBUTTONUP, 0, MAKELPARAM(-3, -4));
    EXPECT_EQ(top.calls, (std::vector<std::string>{"press 0 10,20", "release 0 11,21", "double 1 30,40",
                                                   "release 1 -3,-4"}));

    // Every frame the cursor goes to the top listener in client pixels.
    top.calls.clear();
    RECT window{};
    GetWindowRect(device->hWnd, &window);
    // The position is given in screen pixels and expected back as 7,8, which holds because the
    // client area of the headless window begins at the window's corner.
    SetCursorPos(window.left + 7, window.top + 8);
    // Quitting in the first frame leaves exactly one move to compare.
    rec.onFrame = [] { PostQuitMessage(0); };
    g_now = device->iLastCounter + kSecond / 60;
    EXPECT_EQ(device->Run(), 0);
    EXPECT_EQ(top.calls, (std::vector<std::string>{"move 0 7,8"}));
    // The manager holds a pointer to top, which is declared later and so destroyed first; it has
    // to come off the stack before the scope ends.
    input.Pop();
}

TEST_F(DeviceTest, FrameOrderAndTheTextureUnbind)
{
    device->Create();
    DWORD flags = D3DX_TEXTURE_NOMIPMAP, w = 4, h = 4, mips = 1;
    D3DX_SURFACEFORMAT format = D3DX_SF_R5G6B5;
    IDirectDrawSurface7* tex = nullptr;
    ASSERT_EQ(D3DXCreateTexture(pD3DDevice, &flags, &w, &h, &format, nullptr, &tex, &mips), D3D_OK);

    pD3DDevice->SetTexture(0, tex);
    // SetTexture on the interface goes past the device's own record, so the record is set by hand.
    // Any value but -1 tells the frame that stage 0 needs unbinding.
    device->iCurrentTexture = 3;
    RenderNullClearCalls();
    rec.events.clear();
    device->RenderFrame();
    std::vector<std::string> calls = RenderNullCalls();
    std::vector<std::string> expected = {"BeginScene", "Clear 3 0x00000000 1", "Texture 0 none", "EndScene", "Present"};
    EXPECT_EQ(calls, expected);
    // The 3D listeners run after BeginScene and Clear (2 calls), the 2D ones after the texture has
    // been unbound as well (3 calls). EndScene and Present follow both.
    EXPECT_EQ(rec.events, (std::vector<std::string>{"3d@2", "2d@3"}));
    EXPECT_EQ(device->iCurrentTexture, -1);

    // With nothing recorded as bound the frame does not touch stage 0.
    pD3DDevice->SetTexture(0, tex);
    RenderNullClearCalls();
    device->RenderFrame();
    calls = RenderNullCalls();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "Texture 0 none"), 0);
    tex->Release();
}

TEST_F(DeviceTest, RenderFrameTakesTheCameraFromTheView)
{
    device->Create();
    D3DXMATRIX view;
    // Without rotation the view's translation is the negated eye position, so the frame has to
    // invert the view to get the camera.
    D3DXMatrixTranslation(&view, -11, -3, 0); // the eye at (11, 3, 0) looking down +z
    pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &view);
    device->RenderFrame();
    EXPECT_NEAR(device->vCameraPos.x, 11, 1e-5f);
    EXPECT_NEAR(device->vCameraPos.y, 3, 1e-5f);
    EXPECT_NEAR(device->vCameraDir.z, 1, 1e-5f);
    EXPECT_NEAR(device->vCameraUp.y, 1, 1e-5f);
    // No projection is set in this test, so the product still shows the view's own x translation
    // of -11.
    EXPECT_FLOAT_EQ(device->mViewProjection._41, -11);
}

TEST_F(DeviceTest, LostSurfacesSkipTheFrameAndALostPresentIsHandledOnce)
{
    device->Create();
    RenderForceSurfacesLost(true);
    // Cleared just before the frame, so an empty list means that not even BeginScene was reached.
    RenderNullClearCalls();
    device->RenderFrame();
    EXPECT_TRUE(RenderNullCalls().empty());
    RenderForceSurfacesLost(false);

    for (HRESULT hr : {DDERR_SURFACELOST, DDERR_SURFACEBUSY}) {
        LogCreate(logPath.c_str());
        rec.events.clear();
        RenderForcePresentResult(hr);
        device->RenderFrame();
        // The forced result applies to one Present only. The second frame must succeed on the new
        // device, so both frames together give one destroy and one create.
        device->RenderFrame();
        EXPECT_EQ(LoggedCount("DEVICE: HandleModeChanges"), 1);
        EXPECT_EQ(rec.Count("destroy"), 1);
        EXPECT_EQ(rec.Count("create"), 1);
        EXPECT_TRUE(device->bCreated);
    }
}

TEST_F(DeviceTest, ReactivationInFullScreenRecreatesTheDevice)
{
    dwDeviceFlags = kDeviceFullScreen;
    device->Create();
    ASSERT_TRUE(device->bFullScreen);
    Activate(true); // the first activation is the start
    EXPECT_EQ(rec.Count("destroy"), 0);
    Activate(false);
    Activate(true);
    EXPECT_EQ(rec.Count("destroy"), 1);
    // One creation from the explicit Create and one from the return to full screen.
    EXPECT_EQ(rec.Count("create"), 2);
}

TEST_F(DeviceTest, EngineErrorFlipsToTheDesktopOnlyInFullScreen)
{
    device->Create();
    for (bool full : {false, true}) {
        // EngineError looks at the global Device, not at the fixture's device, so the flag is set
        // there and put back at the end to keep it from other tests.
        Device.bFullScreen = full;
        RenderNullClearCalls();
        g_boxes.clear();
        EXPECT_THROW(EngineError(DDERR_SURFACELOST), int);
        auto calls = RenderNullCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "FlipToGdi"), full ? 1 : 0);
        EXPECT_EQ(Log().back(), "! Engine error:  DDERR_SURFACELOST");
        EXPECT_EQ(g_boxes, std::vector<std::string>{"Engine error: DDERR_SURFACELOST"});
    }
    Device.bFullScreen = false;
}

TEST_F(DeviceTest, VertexBuffersLiveInSystemMemory)
{
    device->Create();
    IDirect3DVertexBuffer7* vb = device->CreateVertexBuffer(0x152, 10, false);
    ASSERT_NE(vb, nullptr);
    D3DVERTEXBUFFERDESC desc;
    vb->GetVertexBufferDesc(&desc);
    EXPECT_EQ(desc.dwCaps & D3DVBCAPS_SYSTEMMEMORY, D3DVBCAPS_SYSTEMMEMORY);
    EXPECT_EQ(desc.dwFVF, 0x152u);
    EXPECT_EQ(desc.dwNumVertices, 10u);
    vb->Release();
    // A vertex format that is refused ends in an engine error, so callers of CreateVertexBuffer
    // get an exception here and not a null pointer.
    EXPECT_THROW(device->CreateVertexBuffer(0x1, 10, false), int);
}

} // namespace

namespace {
// The hook is a plain function that can capture nothing, so the expected message and the calls it
// took are kept here.
UINT g_netMessage = 0;
std::vector<std::pair<WPARAM, LPARAM>> g_netCalls;
// True tells the window procedure that the message is consumed, and the sender then gets 0. False
// leaves the message to the usual handling.
bool TakeNet(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != g_netMessage)
        return false;
    g_netCalls.emplace_back(wParam, lParam);
    return true;
}
} // namespace

TEST_F(DeviceTest, TheSessionsRegisteredMessageGoesToTheHookEvenWhileInactive)
{
    device->Create();
    // Registered numbers are handed out at run time and differ for different names, so the hook
    // has to compare with a variable and not with a constant.
    g_netMessage = RegisterWindowMessage("device test network message");
    UINT other = RegisterWindowMessage("device test other message");
    g_netCalls.clear();
    device->pfnNetworkMessage = TakeNet;
    Activate(false);
    EXPECT_EQ(SendMessage(device->hWnd, g_netMessage, 7, 1234), 0);
    // This one is offered to the hook too, which refuses it, so it must leave no entry.
    SendMessage(device->hWnd, other, 8, 1);
    // Without a hook the registered message is ordinary again. Of the three messages sent, only
    // the one with 7 and 1234 is recorded.
    device->pfnNetworkMessage = nullptr;
    SendMessage(device->hWnd, g_netMessage, 9, 1);
    ASSERT_EQ(g_netCalls.size(), 1u);
    EXPECT_EQ(g_netCalls[0].first, 7u);
    EXPECT_EQ(g_netCalls[0].second, 1234);
}
