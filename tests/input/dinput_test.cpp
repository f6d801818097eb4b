// Creating DirectInput devices and their rules, without a display.
#include <platform/dinput.h>
#include <platform/window.h>

#include <gtest/gtest.h>

namespace {

// Checks the result codes of the DirectInput layer for wrong arguments and wrong order of calls,
// without a display. The first test goes through creation: version, interface, device and data
// format are each refused once before the right value is accepted. The second takes a foreground
// keyboard through its states, from no format to configured, refused while the window is hidden,
// acquired, lost and finally not acquired. Each step there depends on the state left by the one
// before, so the lines can't be reordered.
TEST(DirectInput, CreatesOnlyTheTwoSystemDevicesOfVersionSeven)
{
    // Starts as a non-null value, so the check below proves that a failed call clears the pointer.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0800, IID_IDirectInput7A, &out, nullptr), DIERR_BETADIRECTINPUTVERSION);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInputDevice7A, &out, nullptr), DIERR_NOINTERFACE);
    ASSERT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInput7A, &out, nullptr), DI_OK);
    auto* di = static_cast<IDirectInput7A*>(out);
    const GUID other = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
    EXPECT_EQ(di->CreateDeviceEx(other, IID_IDirectInputDevice7A, &out, nullptr), DIERR_DEVICENOTREG);
    ASSERT_EQ(di->CreateDeviceEx(GUID_SysMouse, IID_IDirectInputDevice7A, &out, nullptr), DI_OK);
    auto* mouse = static_cast<IDirectInputDevice7A*>(out);
    // A mouse refuses the keyboard's format, and the refusal does no harm to the correct call that
    // follows.
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIKeyboard), DIERR_INVALIDPARAM);
    EXPECT_EQ(mouse->SetDataFormat(&c_dfDIMouse), DI_OK);
    mouse->Release();
    di->Release();
}

TEST(DirectInput, AForegroundKeyboardWaitsForTheApplicationToBeActive)
{
    WindowForceHeadless(true);
    WNDCLASS wc{};
    wc.lpfnWndProc = &DefWindowProc;
    wc.lpszClassName = "dinput test";
    RegisterClass(&wc);
    // Created without WS_VISIBLE, so the application doesn't count as active until ShowWindow is
    // called.
    HWND hwnd = CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 64, 64, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr);

    void* out = nullptr;
    ASSERT_EQ(DirectInputCreateEx(nullptr, 0x0700, IID_IDirectInput7A, &out, nullptr), DI_OK);
    auto* di = static_cast<IDirectInput7A*>(out);
    ASSERT_EQ(di->CreateDeviceEx(GUID_SysKeyboard, IID_IDirectInputDevice7A, &out, nullptr), DI_OK);
    auto* keyboard = static_cast<IDirectInputDevice7A*>(out);
    EXPECT_EQ(keyboard->Acquire(), DIERR_INVALIDPARAM); // no data format yet
    ASSERT_EQ(keyboard->SetDataFormat(&c_dfDIKeyboard), DI_OK);
    EXPECT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_NONEXCLUSIVE | DISCL_FOREGROUND),
              DIERR_INVALIDPARAM);
    // Exclusive use is refused together with background access, just as the contradictory pair
    // above is.
    EXPECT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_EXCLUSIVE | DISCL_BACKGROUND), DIERR_INVALIDPARAM);
    ASSERT_EQ(keyboard->SetCooperativeLevel(hwnd, DISCL_NONEXCLUSIVE | DISCL_FOREGROUND | DISCL_NOWINKEY), DI_OK);
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, 64};
    ASSERT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DI_OK);

    DIDEVICEOBJECTDATA data[4];
    DWORD count = 4;
    EXPECT_EQ(keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DIERR_NOTACQUIRED);
    // The failed read sets the count to 0, so a caller looping over it sees no stale records.
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(keyboard->Acquire(), DIERR_OTHERAPPHASPRIO);
    ShowWindow(hwnd, SW_SHOW);
    EXPECT_EQ(keyboard->Acquire(), DI_OK);
    EXPECT_EQ(keyboard->Acquire(), DI_NOEFFECT);
    // The buffer size can't be changed while the device is acquired, not even to the same value.
    EXPECT_EQ(keyboard->SetProperty(DIPROP_BUFFERSIZE, &size.diph), DIERR_ACQUIRED);
    // The count is capacity on the way in and records read on the way out, so it is set anew after
    // the read that left it at 0.
    count = 4;
    EXPECT_EQ(keyboard->GetDeviceData(12, data, &count, 0), DIERR_INVALIDPARAM);
    EXPECT_EQ(keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DI_OK);
    EXPECT_EQ(count, 0u);
    // Deactivation takes the device away: lost once, then not acquired.
    ShowWindow(hwnd, SW_MINIMIZE);
    // The count is still 0 from the read above, and the loss is reported all the same.
    EXPECT_EQ(keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DIERR_INPUTLOST);
    EXPECT_EQ(keyboard->GetDeviceData(sizeof data[0], data, &count, 0), DIERR_NOTACQUIRED);
    keyboard->Release();
    di->Release();
    DestroyWindow(hwnd);
}

} // namespace
