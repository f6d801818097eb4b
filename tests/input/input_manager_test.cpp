// The input manager's stack and its polling of scripted DirectInput devices.
#include "engine/InputManager.h"

#include <platform/system.h>

#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

namespace {

// A device that hands out the records a test queues, and fails as told.
class FakeDevice final : public IDirectInputDevice7A {
public:
    // The count is only kept, never acted on: the devices are globals, so reaching 0 must not
    // delete them.
    ULONG AddRef() override { return ++refs; }
    ULONG Release() override { return --refs; }
    HRESULT SetDataFormat(const DIDATAFORMAT*) override { return failFormat ? DIERR_INVALIDPARAM : DI_OK; }
    HRESULT SetCooperativeLevel(HWND, DWORD flags) override
    {
        level = flags;
        return DI_OK;
    }
    HRESULT SetEventNotification(HANDLE) override { return DI_OK; }
    HRESULT SetProperty(const GUID* p, const DIPROPHEADER* h) override
    {
        // Property ids are small numbers dressed up as GUID pointers, so they are compared as
        // pointers and never read through. The header is the first member of DIPROPDWORD, which is
        // why the cast back reaches the value.
        if (p == DIPROP_BUFFERSIZE)
            bufferSize = reinterpret_cast<const DIPROPDWORD*>(h)->dwData;
        return DI_OK;
    }
    HRESULT GetProperty(const GUID*, DIPROPHEADER*) override { return DI_OK; }
    HRESULT Acquire() override
    {
        // Counted before the failure check, so refused attempts are included.
        ++acquires;
        if (failAcquire)
            return DIERR_OTHERAPPHASPRIO;
        acquired = true;
        return DI_OK;
    }
    HRESULT Unacquire() override
    {
        acquired = false;
        return DI_OK;
    }
    HRESULT GetDeviceData(DWORD, DIDEVICEOBJECTDATA* data, DWORD* inOut, DWORD) override
    {
        // A loss is reported once and also drops the acquisition, so further reads say not
        // acquired until Acquire succeeds. The queued records stay in place through both failures,
        // which lets a test see whether they were read later.
        if (lost) {
            lost = false;
            acquired = false;
            *inOut = 0;
            return DIERR_INPUTLOST;
        }
        if (!acquired) {
            *inOut = 0;
            return DIERR_NOTACQUIRED;
        }
        DWORD n = 0;
        // Hands over at most as many records as the caller has room for and leaves the rest
        // queued. With 3 queued and room for 2, the first read returns 2 and the next one 1.
        while (n < *inOut && !records.empty()) {
            data[n++] = records.front();
            records.pop_front();
        }
        *inOut = n;
        return DI_OK;
    }
    void Queue(DWORD ofs, DWORD value, DWORD time = 0) { records.push_back({ofs, value, time, 0}); }

    ULONG refs = 1;
    DWORD level = 0;
    DWORD bufferSize = 0;
    bool failFormat = false;
    bool failAcquire = false;
    bool acquired = false;
    bool lost = false;
    int acquires = 0;
    std::deque<DIDEVICEOBJECTDATA> records;
};

// Globals, because the creation function is a plain function pointer and can't carry a test's own
// objects. Each test starts by assigning fresh devices over them.
FakeDevice g_keyboard;
FakeDevice g_mouse;

class FakeInput final : public IDirectInput7A {
public:
    ULONG AddRef() override { return 1; }
    ULONG Release() override { return 0; }
    // Whatever isn't the keyboard is answered with the mouse. Two managers in one test get the
    // same objects, so the settings seen are those of the last call.
    HRESULT CreateDeviceEx(REFGUID guid, REFIID, void** out, void*) override
    {
        *out = guid == GUID_SysKeyboard ? static_cast<IDirectInputDevice7A*>(&g_keyboard)
                                        : static_cast<IDirectInputDevice7A*>(&g_mouse);
        return DI_OK;
    }
} g_input;

// Has the parameters of DirectInputCreateEx, so it can stand in for it through SetFactory.
HRESULT CreateFake(HINSTANCE, DWORD, REFIID, void** out, void*)
{
    *out = static_cast<IDirectInput7A*>(&g_input);
    return DI_OK;
}

// The clock in nanoseconds. It stands still unless a test moves it, so waiting times are exact.
std::int64_t g_now = 0;
std::int64_t Now() { return g_now; }

// Writes down every call it gets.
class Recorder : public CInputListener {
public:
    explicit Recorder(std::string n) : name(std::move(n)) {}
    void OnMousePress(int b, int x, int y) override { Add("press", b, x, y); }
    // Releases are counted apart from the log, since losing the input releases every key and
    // button at once and would swamp the expected lists.
    void OnMouseRelease(int b, int, int) override { ++releases[b < 3 ? b : 0]; }
    void OnMouseHold(int b) override { Add("hold", b); }
    void OnMouseMove(int x, int y) override { Add("move", x, y); }
    void OnMouseStop(int axis, int v) override { Add("stop", axis, v); }
    void OnKeyPress(int k) override { Add("key", k); }
    void OnKeyRelease(int k) override { keyReleases.push_back(k); }
    void OnKeyRepeat(int k) override { Add("repeat", k); }
    void OnDeactivate() override
    {
        // Logged before the base class runs, because the base class sends the stops and releases.
        // That is why the expected lists show the deactivation ahead of its stops.
        Add("deactivate");
        CInputListener::OnDeactivate();
    }
    void OnActivate() override { Add("activate"); }
    // Builds a line such as "A:stop 4 0". The value -1 marks an argument that wasn't given, so a
    // real -1 would be missing from the text.
    void Add(const char* what, int a = -1, int b = -1, int c = -1)
    {
        std::string s = name + ":" + what;
        for (int v : {a, b, c})
            if (v != -1)
                s += " " + std::to_string(v);
        log->push_back(s);
    }
    std::string name;
    // Has to be set before the listener captures, since the activation already writes through it
    // without a check.
    std::vector<std::string>* log = nullptr;
    std::vector<int> keyReleases;
    int releases[3] = {};
};

class InputManager : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_keyboard = FakeDevice();
        g_mouse = FakeDevice();
        CInputManager::SetFactory(&CreateFake);
        SetTimeSource(&Now);
        g_now = 1'000'000'000;
        // Both listeners write to one log, so the order between them can be checked too.
        a.log = b.log = &log;
    }
    void TearDown() override
    {
        // Both hooks outlive the fixture, so they are taken out again after each test.
        CInputManager::SetFactory(nullptr);
        SetTimeSource(nullptr);
    }
    void AdvanceMs(int ms) { g_now += static_cast<std::int64_t>(ms) * 1'000'000; }
    // Declared before the listeners, so it is destroyed after them and their log pointers stay
    // valid to the end.
    std::vector<std::string> log;
    Recorder a{"A"}, b{"B"};
};

TEST_F(InputManager, CreatesTheKeyboardOnlyAsTheGameAsks)
{
    CInputManager input(false);
    input.Create(nullptr, CInputManager::kKeyboard, 50, 50, true);
    EXPECT_EQ(input.Keyboard(), &g_keyboard);
    EXPECT_EQ(input.Mouse(), nullptr);
    EXPECT_EQ(g_keyboard.level, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
    EXPECT_EQ(g_keyboard.bufferSize, 64u);
    CInputManager exclusive(true);
    exclusive.Create(nullptr, CInputManager::kKeyboard | CInputManager::kMouse, 50, 50, true);
    EXPECT_EQ(g_mouse.level, DISCL_EXCLUSIVE | DISCL_FOREGROUND);
    input.SetCooperativeLevel(true, CInputManager::kKeyboard);
    EXPECT_EQ(g_keyboard.level, DISCL_EXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY);
    // The test never calls Acquire itself, so Create and SetCooperativeLevel have to leave the
    // keyboard acquired.
    EXPECT_TRUE(g_keyboard.acquired);
}

TEST_F(InputManager, AFailedDataFormatIsAnEngineError)
{
    g_keyboard.failFormat = true;
    CInputManager input(false);
    EXPECT_THROW(input.Create(nullptr, CInputManager::kKeyboard, 50, 50, true), int);
}

TEST_F(InputManager, CapturesAndReleasesInReverseOrder)
{
    CInputManager input(false);
    // The default listener is on top from the start and isn't counted in the depth.
    CInputListener* base = input.Top();
    a.iCapture();
    b.iCapture();
    EXPECT_EQ(input.Top(), &b);
    b.iRelease();
    a.iRelease();
    EXPECT_EQ(input.Top(), base);
    EXPECT_FALSE(a.IsCaptured());
    // B's capture takes the input from A before B is activated, and B's release gives it back the
    // same way round. A is therefore activated and deactivated twice. The stops name the axes by
    // their offsets, 0 for x and 4 for y.
    const std::vector<std::string> want = {"A:activate",   "A:deactivate", "A:stop 0 0", "A:stop 4 0",
                                           "B:activate",   "B:deactivate", "B:stop 0 0", "B:stop 4 0",
                                           "A:activate",   "A:deactivate", "A:stop 0 0", "A:stop 4 0"};
    EXPECT_EQ(log, want);
    // Losing the top lets go of every key and button.
    ASSERT_EQ(a.keyReleases.size(), 512u);
    // A lost the top twice with 256 keys each time, which makes 512. Entry 255 closes the first
    // pass, so the keys are released in ascending order.
    EXPECT_EQ(a.keyReleases[255], 255);
    EXPECT_EQ(a.releases[2], 2);
    // Only the default listener left: nothing changes.
    input.Pop();
    // A has already released, so asking again must leave the stack alone.
    a.iRelease();
    EXPECT_EQ(input.Top(), base);
    EXPECT_EQ(input.Depth(), 0);
}

TEST_F(InputManager, AReleaseOutOfOrderTakesOffOnlyTheOneThatAsks)
{
    CInputManager input(false);
    a.iCapture();
    b.iCapture();
    log.clear();
    a.iRelease(); // below the top: B keeps the input, A is not told again
    EXPECT_EQ(input.Top(), &b);
    EXPECT_TRUE(log.empty());
    b.iRelease();
    EXPECT_EQ(input.Depth(), 0);
    {
        // This listener dies while still on the stack. Its destructor has to take it off, or the
        // stack would keep a dangling pointer for the release of A to run into.
        Recorder gone("C");
        gone.log = &log;
        gone.iCapture();
        a.iCapture();
    } // C goes away below A
    a.iRelease();
    EXPECT_EQ(input.Depth(), 0);
}

TEST_F(InputManager, AKeyHeldForThreeFramesPressesOnceAndRepeatsEachFrame)
{
    CInputManager input(false);
    input.Create(nullptr, CInputManager::kKeyboard, 50, 50, true);
    input.Acquire(true);
    a.iCapture();
    log.clear();
    g_keyboard.Queue(DIK_A, 0x80);
    input.Update();
    input.Update();
    input.Update();
    g_keyboard.Queue(DIK_A, 0);
    input.Update();
    // The frame of the press reports both the press and a repeat, the next two frames one repeat
    // each, and the frame of the release none. The key number 30 is DIK_A.
    const std::vector<std::string> want = {"A:key 30", "A:repeat 30", "A:repeat 30", "A:repeat 30"};
    EXPECT_EQ(log, want);
    EXPECT_EQ(a.keyReleases, std::vector<int>{DIK_A});
    EXPECT_FALSE(input.IsKeyDown(DIK_A));
}

TEST_F(InputManager, LostInputIsAcquiredAgainAndReadInTheSameFrame)
{
    CInputManager input(false);
    input.Create(nullptr, CInputManager::kKeyboard, 50, 50, true);
    input.Acquire(true);
    a.iCapture();
    log.clear();
    // The first read fails with lost input and keeps the record, so the key can only arrive if
    // Update acquires and reads again by itself.
    g_keyboard.lost = true;
    g_keyboard.Queue(DIK_ESCAPE, 0x80);
    input.Update();
    EXPECT_EQ(log.front(), "A:key 1");
    // A failed re-acquisition skips the frame's input.
    input.Acquire(false);
    g_keyboard.failAcquire = true;
    g_keyboard.Queue(DIK_ESCAPE, 0);
    log.clear();
    a.keyReleases.clear();
    input.Update();
    EXPECT_TRUE(a.keyReleases.empty());
    // The record is still queued, which shows that the device wasn't read at all in that frame.
    EXPECT_EQ(g_keyboard.records.size(), 1u);
}

TEST_F(InputManager, TheMouseStopsOnceAfterRestingTwentyFiveMilliseconds)
{
    CInputManager input(false);
    input.Create(nullptr, CInputManager::kMouse, 50, 50, true);
    input.Acquire(true);
    a.iCapture();
    log.clear();
    // Movement is relative, and a negative step travels as an unsigned value. The two steps, -3
    // and 5, add up to the single move of 2.
    g_mouse.Queue(DIMOFS_Y, static_cast<DWORD>(-3), timeGetTime());
    g_mouse.Queue(DIMOFS_Y, 5, timeGetTime());
    g_mouse.Queue(DIMOFS_BUTTON0, 0x80, timeGetTime());
    input.Update();
    // One millisecond short of the limit, so this frame must not report a stop.
    AdvanceMs(24);
    input.Update();
    AdvanceMs(1);
    input.Update();
    AdvanceMs(100);
    input.Update();
    // The button was queued last but is reported first, as the movement is summed and sent once
    // per frame. Each of the four frames adds a hold, since the button is never released. The stop
    // comes in the third frame, at 25 ms, and isn't repeated 100 ms later.
    const std::vector<std::string> want = {"A:press 0 0 0", "A:hold 0", "A:move 0 2", "A:hold 0",
                                           "A:hold 0",      "A:stop 4 0", "A:hold 0"};
    EXPECT_EQ(log, want);
}

} // namespace
