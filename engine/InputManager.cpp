/*
 * Polls DirectInput and turns its buffered events into calls on one listener at a time. Create
 * makes the devices asked for; Update drains the keyboard and then the mouse through Read and
 * sends presses, releases, repeats, moves and stops to pTop. Listeners take the input with
 * iCapture and give it back with iRelease, which go through Push and Remove of the active manager.
 * The constructor puts g_defaultListener at the bottom and neither Pop nor Remove takes it away,
 * so pTop is set whenever Update runs.
 */
#include "engine/InputManager.h"

#include <platform/sync.h>
#include <platform/system.h>

#include "engine/Log.h"

#include <cstdint>
#include <initializer_list>

namespace {
// The listener that is on top when nobody else wants the input.
CInputListener g_defaultListener;
CInputManager::Factory g_factory = nullptr;
} // namespace

CInputManager* CInputManager::pActive = nullptr;

// --- CInputListener

CInputListener::~CInputListener()
{
    // A captured listener takes its entry off the stack before its memory goes, or the manager
    // would later call a dead object.
    if (bCaptured && CInputManager::Active())
        CInputManager::Active()->Remove(this);
}

// The release of a key pressed here may reach the next listener instead, so this one gets the
// releases and both axis stops now. Handlers must accept a release for a key or button that was
// not down.
void CInputListener::OnDeactivate()
{
    for (int key = 0; key < 256; ++key)
        OnKeyRelease(key);
    for (int button = 0; button < 3; ++button)
        OnMouseRelease(button, 0, 0);
    OnMouseStop(0, 0);
    OnMouseStop(4, 0);
}

void CInputListener::iCapture()
{
    if (CInputManager::Active())
        CInputManager::Active()->Push(this);
    bCaptured = true;
}

void CInputListener::iRelease()
{
    if (CInputManager::Active())
        CInputManager::Active()->Remove(this);
    bCaptured = false;
}

// --- CInputManager

void CInputManager::SetFactory(Factory factory) { g_factory = factory; }

CInputManager::CInputManager(bool exclusive)
{
    const int level = exclusive ? DISCL_EXCLUSIVE | DISCL_FOREGROUND : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
    iMouseLevel = level;
    iKeyboardLevel = level | DISCL_NOWINKEY;
    // Set before the first Push, so that code run from OnActivate already finds this manager. That
    // Push meets an empty pTop and stacks nothing: the default listener is on top with Depth() at
    // 0.
    pActive = this;
    Push(&g_defaultListener);
}

CInputManager::~CInputManager()
{
    for (HANDLE event : {hMouseEvent, hKeyboardEvent})
        if (event)
            CloseHandle(event);
    if (pMouse) {
        pMouse->Unacquire();
        pMouse->Release();
    }
    if (pKeyboard) {
        pKeyboard->Unacquire();
        pKeyboard->Release();
    }
    if (pDirectInput)
        pDirectInput->Release();
    stack.Free();
    if (pActive == this)
        pActive = nullptr;
}

// The caller owns the returned device. EngineError does not return, so the device is released
// before it is called; the event is stored through the reference in the manager's member, where
// the destructor closes it.
IDirectInputDevice7A* CInputManager::CreateDevice(REFGUID guid, const DIDATAFORMAT* format, DWORD level,
                                                HANDLE& event)
{
    void* out = nullptr;
    HRESULT hr = pDirectInput->CreateDeviceEx(guid, IID_IDirectInputDevice7A, &out, nullptr);
    if (FAILED(hr))
        EngineError(hr);
    auto* device = static_cast<IDirectInputDevice7A*>(out);
    if (FAILED(device->SetDataFormat(format)) || FAILED(device->SetCooperativeLevel(hWindow, level))) {
        device->Release();
        EngineError(E_FAIL);
    }
    // Nothing waits on it; the device is told of it as the interface asks.
    event = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    hr = device->SetEventNotification(event);
    if (FAILED(hr)) {
        device->Release();
        EngineError(hr);
    }
    // A DirectInput device has no event buffer by default, and GetDeviceData fails without one.
    // The size, 64 events, matches the arrays UpdateKeyboard and UpdateMouse hand to Read.
    DIPROPDWORD size{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE}, kBufferSize};
    hr = device->SetProperty(DIPROP_BUFFERSIZE, &size.diph);
    if (FAILED(hr)) {
        device->Release();
        EngineError(hr);
    }
    return device;
}

void CInputManager::Create(HWND window, int devices, int time1, int time2, bool flag)
{
    hWindow = window;
    hInstance = GetModuleHandle(nullptr);
    iTime1 = time1;
    iTime2 = time2;
    bFlag = flag;
    // Interfaces that exist are kept, so a second call can add the mouse and leave the keyboard as
    // it was.
    if (!pDirectInput) {
        void* out = nullptr;
        Factory create = g_factory ? g_factory : &DirectInputCreateEx;
        HRESULT hr = create(hInstance, DIRECTINPUT_VERSION, IID_IDirectInput7A, &out, nullptr);
        if (FAILED(hr))
            EngineError(hr);
        pDirectInput = static_cast<IDirectInput7A*>(out);
    }
    if ((devices & kKeyboard) && !pKeyboard)
        pKeyboard = CreateDevice(GUID_SysKeyboard, &c_dfDIKeyboard, static_cast<DWORD>(iKeyboardLevel), hKeyboardEvent);
    if ((devices & kMouse) && !pMouse)
        pMouse = CreateDevice(GUID_SysMouse, &c_dfDIMouse, static_cast<DWORD>(iMouseLevel), hMouseEvent);
    LogPrintf("Keyboard created 0x%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pKeyboard)));
    LogPrintf("Mouse created 0x%llX", static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(pMouse)));
}

void CInputManager::Acquire(bool active)
{
    AcquireMouse(active);
    AcquireKeyboard(active);
}

void CInputManager::AcquireKeyboard(bool active)
{
    if (pKeyboard)
        active ? pKeyboard->Acquire() : pKeyboard->Unacquire();
}

void CInputManager::AcquireMouse(bool active)
{
    if (pMouse)
        active ? pMouse->Acquire() : pMouse->Unacquire();
}

void CInputManager::SetMouseAxisMode(bool absolute)
{
    if (!pMouse)
        return;
    DIPROPDWORD mode{{sizeof(DIPROPDWORD), sizeof(DIPROPHEADER), 0, DIPH_DEVICE},
                     absolute ? DIPROPAXISMODE_ABS : DIPROPAXISMODE_REL};
    pMouse->SetProperty(DIPROP_AXISMODE, &mode.diph);
}

void CInputManager::SetCooperativeLevel(bool exclusive, int devices)
{
    const int level = exclusive ? DISCL_EXCLUSIVE | DISCL_FOREGROUND : DISCL_NONEXCLUSIVE | DISCL_FOREGROUND;
    if (devices & kMouse) {
        iMouseLevel = level;
        if (pMouse) {
            // DirectInput changes the cooperative level only of a device that is not acquired. The
            // stored level also serves CreateDevice if the mouse is made later.
            pMouse->Unacquire();
            pMouse->SetCooperativeLevel(hWindow, static_cast<DWORD>(iMouseLevel));
            pMouse->Acquire();
        } else if (exclusive) {
            SetCapture(hWindow);
        } else {
            ReleaseCapture();
        }
    }
    if (devices & kKeyboard) {
        iKeyboardLevel = level | DISCL_NOWINKEY;
        if (pKeyboard) {
            pKeyboard->Unacquire();
            pKeyboard->SetCooperativeLevel(hWindow, static_cast<DWORD>(iKeyboardLevel));
            pKeyboard->Acquire();
        }
    }
}

void CInputManager::Push(CInputListener* listener)
{
    if (!listener)
        return;
    // The old top hears OnDeactivate before the new one hears OnActivate. With A on top of the
    // default, pushing B leaves {default, A} in the stack and B in pTop.
    if (pTop) {
        pTop->OnDeactivate();
        stack.Append(pTop);
    }
    pTop = listener;
    pTop->OnActivate();
    // Movement still waiting for its stop belongs to the old top, so the new one gets no
    // OnMouseStop for it. keyState and bHeld are kept: a key held across the change goes on as
    // OnKeyRepeat without a new OnKeyPress.
    iMouseX = iMouseY = 0;
    bMovedX = bMovedY = false;
}

void CInputManager::Pop()
{
    if (stack.count == 0)
        return;
    pTop->OnDeactivate();
    pTop = stack[stack.count - 1];
    stack.RemoveAt(stack.count - 1);
    pTop->OnActivate();
}

void CInputManager::Remove(CInputListener* listener)
{
    if (!listener)
        return;
    if (listener == pTop) {
        Pop();
        return;
    }
    // Below the top: the latest entry of it leaves, nobody is told.
    for (int i = stack.count - 1; i >= 0; --i)
        if (stack[i] == listener) {
            // Entry 0 is what the last Pop falls back on, so it stays.
            if (i == 0 && listener == &g_defaultListener)
                return;
            stack.RemoveAt(i);
            return;
        }
}

HRESULT CInputManager::Read(IDirectInputDevice7A* device, DIDEVICEOBJECTDATA* data, DWORD& count)
{
    // GetDeviceData overwrites count with the number read, so the capacity is kept for the second
    // try.
    const DWORD wanted = count;
    HRESULT hr = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0);
    if (hr == DIERR_INPUTLOST || hr == DIERR_NOTACQUIRED) {
        hr = device->Acquire();
        if (FAILED(hr)) {
            count = 0;
            return hr;
        }
        count = wanted;
        hr = device->GetDeviceData(sizeof(DIDEVICEOBJECTDATA), data, &count, 0);
    }
    if (FAILED(hr))
        count = 0;
    return hr;
}

void CInputManager::Update()
{
    dwUpdateTime = timeGetTime();
    if (pKeyboard)
        UpdateKeyboard();
    if (pMouse)
        UpdateMouse();
}

void CInputManager::UpdateKeyboard()
{
    DIDEVICEOBJECTDATA data[kBufferSize];
    DWORD count = kBufferSize;
    if (FAILED(Read(pKeyboard, data, count)))
        return;
    for (DWORD i = 0; i < count; ++i) {
        const int key = static_cast<int>(data[i].dwOfs & 0xFF);
        // Stored before the call, so IsKeyDown agrees with the event inside a handler. pTop is
        // read afresh for each event: a handler that captures the input sends the rest of the
        // batch to the new listener.
        keyState[key] = static_cast<int>(data[i].dwData & 0x80);
        if (keyState[key])
            pTop->OnKeyPress(key);
        else
            pTop->OnKeyRelease(key);
    }
    // A key pressed in this batch gets its press and a first repeat in the same call; one pressed
    // and released within it gets no repeat.
    for (int key = 0; key < 256; ++key)
        if (keyState[key])
            pTop->OnKeyRepeat(key);
}

HRESULT CInputManager::UpdateMouse()
{
    DIDEVICEOBJECTDATA data[kBufferSize];
    DWORD count = kBufferSize;
    HRESULT hr = Read(pMouse, data, count);
    if (FAILED(hr))
        return hr;
    iMouseX = iMouseY = 0;
    for (DWORD i = 0; i < count; ++i) {
        const DIDEVICEOBJECTDATA& e = data[i];
        const bool down = (e.dwData & 0x80) != 0;
        switch (e.dwOfs) {
        case DIMOFS_X:
            iMouseX += static_cast<int>(e.dwData);
            dwLastMoveX = e.dwTimeStamp;
            bMovedX = true;
            break;
        case DIMOFS_Y:
            iMouseY += static_cast<int>(e.dwData);
            dwLastMoveY = e.dwTimeStamp;
            bMovedY = true;
            break;
        case DIMOFS_BUTTON0:
        case DIMOFS_BUTTON1: {
            const int button = static_cast<int>(e.dwOfs - DIMOFS_BUTTON0);
            if (down)
                pTop->OnMousePress(button, 0, 0);
            else
                pTop->OnMouseRelease(button, 0, 0);
            bHeld[button] = down;
            break;
        }
        default:
            break;
        }
    }
    for (int button = 0; button < 2; ++button)
        if (bHeld[button])
            pTop->OnMouseHold(button);
    if (count > 0) {
        // One call carries the sum of the batch, after its button events. Moves of +3 and -3
        // cancel out and give no OnMouseMove, yet bMovedX is set and a stop follows.
        if (iMouseX != 0 || iMouseY != 0)
            pTop->OnMouseMove(iMouseX, iMouseY);
        return hr;
    }
    // Stops are looked for only when the batch was empty. The unsigned difference holds across the
    // timer's wrap: from 0xFFFFFFF0 to 0x0000000A is 26 ms, past the delay of 25.
    if (bMovedY && dwUpdateTime - dwLastMoveY >= static_cast<DWORD>(iStopDelay)) {
        bMovedY = false;
        pTop->OnMouseStop(4, 0);
    }
    if (bMovedX && dwUpdateTime - dwLastMoveX >= static_cast<DWORD>(iStopDelay)) {
        bMovedX = false;
        pTop->OnMouseStop(0, 0);
    }
    return hr;
}
