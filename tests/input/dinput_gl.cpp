// The buffered keyboard fed by SDL key events on a real window.
#include <platform/dinput.h>
#include <platform/window.h>

#include "platform/src/window/WindowInternal.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds synthetic SDL key events to a buffered DirectInput keyboard and checks the records that
// come out. The fixture opens a visible window, creates the keyboard through the DirectInput
// object, and acquires it after data format, cooperative level and a buffer of 64 records are set.
// A test pushes events with Key and collects the outcome with Read, which hands back the result
// code as well, since overflow and lost input are expected answers. The three tests cover order
// and repeats, overflow, and a loss of focus.
class Keyboard : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WindowVideoInit()) << "needs a display";
        WNDCLASS wc{};
        wc.lpfnWndProc = &DefWindowProc;
        wc.lpszClassName = "dinput gl test";
        RegisterClass(&wc);
        hwnd = CreateWindowEx(0, wc.lpszClassName, "", WS_VISIBLE, 0, 0, 64, 64, nullptr, nullptr, nullptr,
                              nullptr);
        ASSERT_NE(hwnd, nullptr);
        void* out = nullptr;
        // The interface comes back through an untyped pointer, which is reused for the device
        // below once it has been cast.
        ASSERT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInput7A, &out, nullptr), DI_OK);
        di = static_cast<IDirectInput7A*>(out);
        ASSERT_EQ(di->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, &out, nullptr), DI_OK);
        keyboard = static_cast<IDirectInputDevice7A*>(out);
        ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
        ASSERT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY), DI_OK);
        // The inner braces fill the property header, with object 0 and DIPH_DEVICE to address the
        // whole device; the 64 after them is the value itself.
        DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 64};
        ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);
        ASSERT_EQ(keyboard->Acquire(), DI_OK);
    }
    void TearDown() override
    {
        // TearDown also runs when an assertion in SetUp fails, so either pointer may still be
        // null.
        if (keyboard)
            keyboard->Release();
        if (di)
            di->Release();
        DestroyWindow(hwnd);
        MSG msg;
        while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    void Key(SDL_Scancode code, bool down, bool repeat = false)
    {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        // The event carries the SDL id of the test window, which ties the key to the window the
        // keyboard is bound to.
        e.key.windowID = SDL_GetWindowID(WindowToSdl(hwnd));
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.repeat = repeat;
        e.key.keysym.scancode = code;
        SDL_PushEvent(&e);
    }
    HRESULT Read(std::vector<DIDEVICEOBJECTDATA>& out)
    {
        DIDEVICEOBJECTDATA data[64];
        DWORD count = 64;
        HRESULT hr = keyboard->GetDeviceData(sizeof data[0], data, &count, 0);
        // The call replaces the count with the number of records written, so only that part of the
        // array is copied.
        out.assign(data, data + count);
        return hr;
    }
    HWND hwnd = nullptr;
    IDirectInput7A* di = nullptr;
    IDirectInputDevice7A* keyboard = nullptr;
};

TEST_F(Keyboard, ReportsChangesInOrderWithScanCodesAndNoRepeats)
{
    Key(SDL_SCANCODE_A, true);
    Key(SDL_SCANCODE_A, true, true);
    Key(SDL_SCANCODE_A, false);
    Key(SDL_SCANCODE_F12, true);
    Key(SDL_SCANCODE_RIGHT, true);
    std::vector<DIDEVICEOBJECTDATA> got;
    ASSERT_EQ(Read(got), DI_OK);
    // Five events give four records, because the repeated press of A is dropped.
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].dwOfs, DIK_A);
    EXPECT_EQ(got[0].dwData, 0x80u);
    EXPECT_EQ(got[1].dwOfs, DIK_A);
    EXPECT_EQ(got[1].dwData, 0u);
    EXPECT_EQ(got[2].dwOfs, DIK_F12);
    EXPECT_EQ(got[3].dwOfs, DIK_RIGHT);
    EXPECT_LT(got[0].dwSequence, got[3].dwSequence);
    ASSERT_EQ(Read(got), DI_OK);
    EXPECT_TRUE(got.empty());
}

TEST_F(Keyboard, KeepsSixtyFourChangesAndTellsOfTheRest)
{
    // Even rounds press and odd rounds release, so each of the 70 events is a real change. A run
    // of presses alone would be dropped as repeats and never fill the buffer.
    for (int i = 0; i < 70; ++i)
        Key(SDL_SCANCODE_B, i % 2 == 0);
    std::vector<DIDEVICEOBJECTDATA> got;
    EXPECT_EQ(Read(got), DI_BUFFEROVERFLOW);
    EXPECT_EQ(got.size(), 64u);
    // The overflow is reported once; the next read is normal again.
    EXPECT_EQ(Read(got), DI_OK);
}

TEST_F(Keyboard, KeysHeldAcrossALossOfFocusComeBackReleased)
{
    Key(SDL_SCANCODE_LSHIFT, true);
    std::vector<DIDEVICEOBJECTDATA> got;
    ASSERT_EQ(Read(got), DI_OK);
    // Reading the press here empties the buffer, so the single record found at the end can only be
    // the release.
    ASSERT_EQ(got.size(), 1u);
    // The release happens while the application is away.
    ShowWindow(hwnd, SW_MINIMIZE);
    Key(SDL_SCANCODE_LSHIFT, false);
    EXPECT_EQ(Read(got), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    ShowWindow(hwnd, SW_RESTORE);
    ASSERT_EQ(keyboard->Acquire(), DI_OK);
    ASSERT_EQ(Read(got), DI_OK);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].dwOfs, DIK_LSHIFT);
    EXPECT_EQ(got[0].dwData, 0u);
}

} // namespace
