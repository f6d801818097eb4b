// CInputManager: the one source of mouse and keyboard input. It polls the
// buffered keyboard (and, when asked for, the mouse) once a frame and hands
// every change to the listener on top of its stack. One per application; it
// is the manager that CInputListener::iCapture and iRelease use.
#pragma once

#include <platform/dinput.h>
#include <platform/window.h>

#include "engine/DynArray.h"
#include "engine/InputListener.h"

class CInputManager {
public:
    enum Device { kMouse = 1, kKeyboard = 2 };
    static constexpr int kBufferSize = 64;
    static constexpr DWORD kStopDelay = 25; // ms without movement before OnMouseStop

    explicit CInputManager(bool exclusive);
    ~CInputManager();
    CInputManager(const CInputManager&) = delete;
    CInputManager& operator=(const CInputManager&) = delete;

    // The manager iCapture and iRelease work on (the latest one made).
    static CInputManager* Active() { return pActive; }

    // Devices: kKeyboard and/or kMouse. The two times and the flag are kept
    // for callers and change nothing.
    void Create(HWND window, int devices, int time1, int time2, bool flag);
    // Once a frame: the keyboard, then the mouse.
    void Update();
    void Acquire(bool active);
    void AcquireKeyboard(bool active);
    void AcquireMouse(bool active);
    // Absolute axes when true, else movement.
    void SetMouseAxisMode(bool absolute);
    // Exclusive or shared use of the devices named (kKeyboard, kMouse),
    // taken again at once; without a DirectInput mouse, exclusive use of the
    // mouse is the window's mouse capture.
    void SetCooperativeLevel(bool exclusive, int devices);

    void Push(CInputListener* listener);
    // Pops the top; with only the default listener left nothing happens.
    void Pop();
    // Takes `listener` off wherever it is: from the top as Pop does, from
    // below the top silently (it lost the top when it was covered).
    void Remove(CInputListener* listener);

    CInputListener* Top() const { return pTop; }
    int Depth() const { return stack.count; }
    bool IsKeyDown(int key) const { return key >= 0 && key < 256 && keyState[key] != 0; }
    IDirectInputDevice7A* Keyboard() const { return pKeyboard; }
    IDirectInputDevice7A* Mouse() const { return pMouse; }

    // Tests hand in their own DirectInput; null restores the platform's.
    using Factory = HRESULT (*)(HINSTANCE, DWORD, REFIID, void**, void*);
    static void SetFactory(Factory factory);

private:
    IDirectInputDevice7A* CreateDevice(REFGUID guid, const DIDATAFORMAT* format, DWORD level, HANDLE& event);
    // Reads the buffer, re-acquiring once when input was lost; false when
    // nothing could be read.
    HRESULT Read(IDirectInputDevice7A* device, DIDEVICEOBJECTDATA* data, DWORD& count);
    void UpdateKeyboard();
    HRESULT UpdateMouse();

    static CInputManager* pActive;

    HWND hWindow = nullptr;
    HINSTANCE hInstance = nullptr;
    IDirectInput7A* pDirectInput = nullptr;
    IDirectInputDevice7A* pMouse = nullptr;
    IDirectInputDevice7A* pKeyboard = nullptr;
    HANDLE hMouseEvent = nullptr;
    HANDLE hKeyboardEvent = nullptr;
    int keyState[256] = {};
    CInputListener* pTop = nullptr;
    CDynArray<CInputListener*> stack;
    int iMouseX = 0;
    int iMouseY = 0;
    DWORD dwLastMoveX = 0;
    DWORD dwLastMoveY = 0;
    bool bMovedX = false; // a movement waits for its OnMouseStop
    bool bMovedY = false;
    bool bHeld[2] = {};
    int iMouseBufferSize = kBufferSize;
    int iKeyboardBufferSize = kBufferSize;
    int iMouseLevel = 0;
    int iKeyboardLevel = 0;
    int iStopDelay = kStopDelay;
    DWORD dwUpdateTime = 0;
    int iTime1 = 0;
    int iTime2 = 0;
    bool bFlag = false;
};
