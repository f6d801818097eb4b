/*
 * Owns the render window, the Direct3D context and the main loop. Run drains the message queue,
 * then times a frame, passes the cursor to the top input listener, runs FrameList and calls
 * RenderFrame, which draws RenderList and then Render2DList. Create and Destroy fill and release
 * the global interface pointers and tell the rest of the program through CreateList and
 * DestroyList, so whatever depends on the device must follow those two lists. The window outlives
 * the device: a lost display or a return to full screen rebuilds the device behind the same
 * window.
 */
#include "engine/Device.h"

#include "engine/InputManager.h"
#include "engine/Log.h"
#include "engine/SoundManager.h"

#include <platform/gdi.h>
#include <platform/system.h>

#include <cstdio>

#include <algorithm>

CDevice Device;

// These pointers are null until Create has obtained a context and again after Destroy.
// HandleModeChanges can replace them in the middle of a run, so a copy kept across frames may
// dangle.
ID3DXContext* pD3DX = nullptr;
IDirect3DDevice7* pD3DDevice = nullptr;
IDirectDrawSurface7* pPrimary = nullptr;
IDirectDrawSurface7* pBackBuffer = nullptr;
IDirectDrawSurface7* pZBuffer = nullptr;
IDirectDraw7* pDD = nullptr;
IDirect3D7* pD3D = nullptr;

// The requested mode, which Create reads. It derives the height from the width, and writes 16 back
// to iVideoBPP when a deeper mode fails, so later calls start from the depth that worked.
int iVideoWidth = 640;
int iVideoBPP = 32;
int iD3DXDevice = -1;
DWORD dwDeviceFlags = 0;

const D3DXMATRIX IdentityMatrix = [] {
    D3DXMATRIX m;
    D3DXMatrixIdentity(&m);
    return m;
}();

// A white quad with all corners at the origin. Only the texture coordinates differ, running (1,1),
// (0,1), (0,0), (1,0), so positions filled in must follow that corner order.
const D3DLVERTEX QuadTemplate[4] = {
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 1, 1},
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 1},
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 0, 0},
    {0, 0, 0, 0, 0xFFFFFFFF, 0, 1, 0},
};

// The plane -x + 11.5 = 0, that is x = 11.5. Smaller x lies on its positive side: x = 10 gives
// 1.5.
const D3DXPLANE BoardPlane = {-1, 0, 0, 11.5f};

char szAppName[64] = "Kelvor";

namespace {

constexpr int kWindowWidth = 640, kWindowHeight = 480;
constexpr float kMaxFrameTime = 0.05f;

// The device whose window the window procedure serves.
CDevice* g_windowOwner = nullptr;

// The listener on top of the application's input stack; none before the
// application made its input manager.
CInputListener* InputTop()
{
    CInputManager* input = CInputManager::Active();
    return input ? input->Top() : nullptr;
}

// Takes the pointer by reference, so the caller's own variable becomes null and a second call does
// nothing.
template <typename T>
void ReleaseAndNull(T*& object)
{
    if (object)
        object->Release();
    object = nullptr;
}

} // namespace

CDevice::CDevice()
{
    std::int64_t frequency = 1;
    QueryPerformanceFrequency(&frequency);
    fCounterFrequency = static_cast<float>(frequency);
    QueryPerformanceCounter(&iLastCounter);
}

CDevice::~CDevice()
{
    // Messages that arrive after this get default handling instead of reaching a dead object.
    if (g_windowOwner == this)
        g_windowOwner = nullptr;
}

int CDevice::Run()
{
    LogLine("DEVICE: Run");
    MSG msg{};
    // Looks without removing, to give the loop condition a first message. If a quit is already
    // next in the queue, for instance because Create failed, the loop ends before drawing a frame.
    PeekMessage(&msg, nullptr, 0, 0, PM_NOREMOVE);
    while (msg.message != WM_QUIT) {
        // One message per pass, and no frame until the queue is empty. A removed WM_QUIT is still
        // in msg when the loop condition is tested, which ends the loop.
        if (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
            continue;
        }
        if (!bCreated || !bActive) {
            // Nothing to draw: give the processor back until a message comes.
            Sleep(1);
            continue;
        }
        std::int64_t now = 0;
        QueryPerformanceCounter(&now);
        // Subtracts as integers before converting to float; large counter values converted first
        // would lose the small difference between them.
        fLastInterval = static_cast<float>(now - iLastCounter) / fCounterFrequency;
        iLastCounter = now;
        // Keeps one long gap from becoming a huge step: iLastCounter stands still while the loop
        // idles, so a return after 3 s still counts as 0.05 s. The smoothed rate uses the clamped
        // time too, so a slow frame enters it as 20 per second: 60 becomes 59.4 + 0.2 = 59.6.
        fFrameTime = std::clamp(fLastInterval, 0.0f, kMaxFrameTime);
        // A frame too short for the clock to see tells nothing about the rate.
        if (fFrameTime > 0)
            fFrameRate = fFrameRate * 0.99f + (1.0f / fFrameTime) * 0.01f;
        // The cursor is polled once per frame, in client coordinates, before FrameList runs, so
        // that frame's logic already sees the new position.
        if (CInputListener* top = InputTop()) {
            POINT cursor{};
            GetCursorPos(&cursor);
            ScreenToClient(hWnd, &cursor);
            top->OnMouseMove(cursor.x, cursor.y);
        }
        FrameList.Process();
        RenderFrame();
    }
    return static_cast<int>(msg.wParam);
}

void CDevice::RenderFrame()
{
    if (!pBackBuffer || pBackBuffer->IsLost() != DD_OK)
        return;
    // Both matrices are read back from the device, so whoever set them last decides. A change made
    // while RenderList runs reaches these members and the camera vectors in the next frame.
    HRESULT hr = pD3DDevice->GetTransform(D3DTRANSFORMSTATE_PROJECTION, &mProjection);
    if (FAILED(hr))
        EngineError(hr);
    hr = pD3DDevice->GetTransform(D3DTRANSFORMSTATE_VIEW, &mView);
    if (FAILED(hr))
        EngineError(hr);

    // Inverse of the view: the rotation by cofactors, the translation row as
    // the view's translation times the inverse rotation, negated.
    const D3DXMATRIX& v = mView;
    float c11 = v._22 * v._33 - v._23 * v._32, c12 = v._23 * v._31 - v._21 * v._33, c13 = v._21 * v._32 - v._22 * v._31;
    float det = v._11 * c11 + v._12 * c12 + v._13 * c13;
    // A view that cannot be inverted leaves the camera vectors of the previous frame in place.
    if (det != 0) {
        float k = 1.0f / det;
        D3DXMATRIX inv;
        inv._11 = c11 * k;
        inv._12 = (v._13 * v._32 - v._12 * v._33) * k;
        inv._13 = (v._12 * v._23 - v._13 * v._22) * k;
        inv._21 = c12 * k;
        inv._22 = (v._11 * v._33 - v._13 * v._31) * k;
        inv._23 = (v._13 * v._21 - v._11 * v._23) * k;
        inv._31 = c13 * k;
        inv._32 = (v._12 * v._31 - v._11 * v._32) * k;
        inv._33 = (v._11 * v._22 - v._12 * v._21) * k;
        inv._41 = -(v._41 * inv._11 + v._42 * inv._21 + v._43 * inv._31);
        inv._42 = -(v._41 * inv._12 + v._42 * inv._22 + v._43 * inv._32);
        inv._43 = -(v._41 * inv._13 + v._42 * inv._23 + v._43 * inv._33);
        // The rows of the inverse are the camera's axes and position in the world. An unrotated
        // view with translation (0, 0, 5) gives position (0, 0, -5), direction (0, 0, 1) and up
        // (0, 1, 0).
        vCameraPos = {inv._41, inv._42, inv._43};
        vCameraDir = {inv._31, inv._32, inv._33};
        vCameraUp = {inv._21, inv._22, inv._23};
    }
    // View comes first because Direct3D multiplies row vectors from the left.
    D3DXMatrixMultiply(&mViewProjection, &mView, &mProjection);

    hr = pD3DDevice->BeginScene();
    if (FAILED(hr))
        EngineError(hr);
    pD3DX->Clear(D3DCLEAR_TARGET | D3DCLEAR_ZBUFFER);
    RenderList.Process();
    // iCurrentTexture mirrors what is bound to stage 0, with -1 for nothing. Both are reset
    // together so the 2D pass does not start with the last scene texture; changing one without the
    // other would make the mirror lie.
    if (iCurrentTexture != -1) {
        iCurrentTexture = -1;
        hr = pD3DDevice->SetTexture(0, nullptr);
        if (FAILED(hr))
            EngineError(hr);
    }
    Render2DList.Process();
    pD3DDevice->EndScene();
    // Presents the frame. A lost or busy surface may rebuild the whole device here, so after
    // RenderFrame the global pointers may be new or null.
    hr = pD3DX->UpdateFrame(0);
    if (hr == DDERR_SURFACELOST || hr == DDERR_SURFACEBUSY)
        HandleModeChanges();
}

void CDevice::CreateRenderWindow()
{
    LogLine("DEVICE: CreateRenderWindow");
    // The program's title names the window class and the window.
    char title[256];
    if (LoadString(GetModuleHandle(nullptr), 37, title, sizeof title) == 0)
        std::snprintf(title, sizeof title, "%s", szAppName);
    if (!bClassRegistered) {
        WNDCLASS wc{};
        wc.style = 0;
        wc.lpfnWndProc = WindowProc;
        wc.hInstance = GetModuleHandle(nullptr);
        wc.hIcon = LoadIcon(wc.hInstance, MAKEINTRESOURCE(106));
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        wc.lpszClassName = title;
        RegisterClass(&wc);
        bClassRegistered = true;
    }
    // Destroy leaves the window alone, so a rebuilt device reuses it and this block is skipped.
    if (!hWnd) {
        RECT desktop{};
        GetClientRect(GetDesktopWindow(), &desktop);
        // Must precede CreateWindowEx, which calls WindowProc before it returns; without an owner
        // those early messages would get default handling.
        g_windowOwner = this;
        hWnd = CreateWindowEx(0, title, title, 0, (desktop.right - kWindowWidth) / 2,
                              (desktop.bottom - kWindowHeight) / 2, kWindowWidth, kWindowHeight, nullptr, nullptr,
                              nullptr, nullptr);
    }
    GetClientRect(hWnd, &rcClient);
    POINT topLeft{rcClient.left, rcClient.top}, bottomRight{rcClient.right, rcClient.bottom};
    // Converts the two corners, so rcClient holds screen coordinates rather than a rectangle
    // starting at (0, 0).
    ClientToScreen(hWnd, &topLeft);
    ClientToScreen(hWnd, &bottomRight);
    rcClient = {topLeft.x, topLeft.y, bottomRight.x, bottomRight.y};
}

LRESULT CDevice::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CDevice* d = g_windowOwner;
    if (!d)
        return DefWindowProc(hwnd, message, wParam, lParam);
    // Registered window messages start at 0xC000. The network hook sees them before the activation
    // gate, so it also works in the background; a non-zero return consumes the message.
    if (d->pfnNetworkMessage && message >= 0xC000 && d->pfnNetworkMessage(message, wParam, lParam))
        return 0;
    // While the gate is closed, activation is the one message that goes on to the switch below,
    // since it is what opens the gate. The mask drops the low four bits of a system command, which
    // Windows uses itself.
    if (!d->bWindowGate && message != WM_ACTIVATEAPP) {
        // Closing must end the program also while it is in the background.
        if (message == WM_SYSCOMMAND && (wParam & 0xFFF0) == SC_CLOSE) {
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProc(hwnd, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        d->hCursor = LoadCursor(nullptr, IDC_ARROW);
        break;
    case WM_DESTROY:
        ReleaseCapture();
        break;
    case WM_CLOSE:
        DestroyCursor(d->hCursor);
        d->hCursor = nullptr;
        return 0;
    case WM_ACTIVATEAPP:
        // bActive also stops the drawing in Run, so the frame loop, input and sound are switched
        // together.
        d->bActive = d->bWindowGate = wParam != 0;
        if (CInputManager* input = CInputManager::Active())
            input->Acquire(d->bActive);
        if (CSoundManager* sound = CSoundManager::Active())
            sound->OnActivate(d->bActive);
        // Back from the background in full screen: take the display again.
        if (d->bActive && d->bCreated && d->bFullScreen && d->bActivatedBefore) {
            // Through DestroyList and CreateList, the owners of device objects release and remake
            // them. The first activation skips this, because bActivatedBefore is set only after
            // the test.
            d->Destroy();
            d->Create();
        }
        if (d->bActive)
            d->bActivatedBefore = true;
        SetCursor(d->hCursor);
        return 1;
    case WM_SETCURSOR:
        // The window class has no cursor of its own, so it is set here, and returning 1 keeps the
        // default handler out.
        SetCursor(d->hCursor);
        return 1;
    case WM_KEYDOWN:
        if (wParam == VK_F12)
            PostQuitMessage(0);
        break;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        // Swallowed so that the user cannot move or resize the window away from the back buffer's
        // size, and the monitor's power saving does not start.
        case SC_SIZE:
        case SC_MOVE:
        case SC_MAXIMIZE:
        case SC_MONITORPOWER:
            return 1;
        case SC_CLOSE:
            PostQuitMessage(0);
            return 0;
        default:
            break;
        }
        break;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
    case WM_RBUTTONDBLCLK:
        if (CInputListener* top = InputTop()) {
            // The left button's three messages are numbered below WM_RBUTTONDOWN, so this
            // comparison gives 0 for left and 1 for right.
            int button = message >= WM_RBUTTONDOWN ? 1 : 0;
            // Signed: with the mouse captured, a release left of or above the
            // window is at a negative position.
            int x = GET_X_LPARAM(lParam), y = GET_Y_LPARAM(lParam);
            if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
                top->OnMousePress(button, x, y);
            else if (message == WM_LBUTTONUP || message == WM_RBUTTONUP)
                top->OnMouseRelease(button, x, y);
            else
                top->OnMouseDoubleClick(button, x, y);
        }
        break;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void CDevice::AnalyseHardware()
{
    LogLine("DEVICE: Analysing hardware...");
    DWORD count = D3DXGetDeviceCount();
    LogInt("* Device count: ", static_cast<int>(count));
    int best = 0;
    for (DWORD i = 0; i < count; ++i) {
        D3DX_DEVICEDESC desc{};
        if (FAILED(D3DXGetDeviceDescription(i, &desc)))
            continue;
        LogInt("* Device ", static_cast<int>(i));
        LogString("    Name        :", desc.driverDesc);
        LogString("    On Primary  :", desc.onPrimary ? "YES" : "NO");
        // The bonus is smaller than the gap between levels, so it only decides between devices of
        // one level: a secondary rasterizer scores 8 and still beats a primary 2D device with 5.
        int primary = desc.onPrimary ? 1 : 0;
        int score = 0;
        switch (desc.hwLevel) {
        case D3DX_HWLEVEL_REFERENCE:
            LogLine("    HW Level    : Reference (no acceleration)");
            score = 2 + primary;
            break;
        case D3DX_HWLEVEL_2D:
            LogLine("    HW Level    : 2D acceleration only");
            score = 4 + primary;
            break;
        case D3DX_HWLEVEL_RASTER:
            LogLine("    HW Level    : 3D Rasterization");
            score = 8 + primary;
            break;
        // The score stays 0, which never exceeds best, so such a device is not selected.
        // CreateVertexBuffer relies on that.
        case D3DX_HWLEVEL_TL:
            LogLine("    HW Level    : 3D Rasterization, Transform & Lighting - ignored ");
            break;
        default:
            break;
        }
        LogInt("    CalculatedAL:", score);
        // Strictly greater, so the first of equal devices wins. If nothing scores, iD3DXDevice
        // keeps its earlier value, initially -1.
        if (score > best) {
            best = score;
            iD3DXDevice = static_cast<int>(desc.deviceIndex);
        }
    }
    LogLine("DEVICE: Finish analysing hardware.");
    LogInt("DEVICE: Selected device:", iD3DXDevice);
}

HRESULT CDevice::CreateContext(int bits, bool fullScreen)
{
    DWORD flags = fullScreen ? D3DX_CONTEXT_FULLSCREEN : 0;
    // The depth counts in full screen only; a window leaves the choice to D3DX.
    DWORD colorBits = fullScreen ? static_cast<DWORD>(bits) : D3DX_DEFAULT;
    LogLine("");
    LogPrintf("dwFlags = %d", static_cast<int>(flags));
    LogPrintf("dwColorBits = %d", static_cast<int>(colorBits));
    LogPrintf("dwDepthBits = %d", static_cast<int>(D3DX_DEFAULT));
    LogPrintf("dwStencilBits = %d", static_cast<int>(D3DX_DEFAULT));
    LogPrintf("dwNumBB = %d", 1);
    if (!fullScreen)
        dwDeviceFlags &= ~kDeviceTripleBuffer;
    HRESULT hr = D3DXCreateContextEx(static_cast<DWORD>(iD3DXDevice), flags, hWnd, nullptr, colorBits, D3DX_DEFAULT,
                                     D3DX_DEFAULT, D3DX_DEFAULT, 1, static_cast<DWORD>(iWidth),
                                     static_cast<DWORD>(iHeight), D3DX_DEFAULT, &pD3DX);
    LogPrintf(" HRESULT = %d", static_cast<int>(hr));
    char name[1024];
    // The text is logged for success as well, so this log line alone does not mean a failure.
    D3DXGetErrorString(hr, sizeof name, name);
    LogString("! Engine error: ", name);
    return hr;
}

void CDevice::ApplyWindowStyle()
{
    int desktopWidth = GetSystemMetrics(SM_CXSCREEN), desktopHeight = GetSystemMetrics(SM_CYSCREEN);
    // A window as large as the desktop loses its caption as well, so it covers the screen like
    // full screen.
    if (bFullScreen || (iWidth == desktopWidth && iHeight == desktopHeight)) {
        SetWindowLong(hWnd, GWL_STYLE, static_cast<LONG>(WS_POPUP | WS_VISIBLE | WS_SYSMENU));
        // Moves and resizes nothing; SWP_FRAMECHANGED makes the new style take effect.
        SetWindowPos(hWnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_FRAMECHANGED);
    } else {
        SetWindowLong(hWnd, GWL_STYLE, static_cast<LONG>(WS_CAPTION | WS_SYSMENU));
    }
    if (!bFullScreen) {
        // The size is the client size: back buffer pixels and mouse pixels agree.
        SetWindowPos(hWnd, HWND_TOP, (desktopWidth - iWidth) / 2, (desktopHeight - iHeight) / 2, iWidth, iHeight,
                     SWP_NOZORDER);
        ShowWindow(hWnd, SW_SHOW);
    }
}

void CDevice::Create()
{
    if (bCreated)
        return;
    LogLine("DEVICE: Create");
    CreateRenderWindow();
    iWidth = iVideoWidth;
    iBPP = iVideoBPP;
    bFullScreen = (dwDeviceFlags & kDeviceFullScreen) != 0;
    // Width alone selects the mode, and an unlisted width falls back to 640x480.
    switch (iWidth) {
    case 512: iHeight = 384; break;
    case 640: iHeight = 480; break;
    case 800: iHeight = 600; break;
    case 1024: iHeight = 768; break;
    case 1280: iHeight = 1024; break;
    default:
        iWidth = 640;
        iHeight = 480;
        break;
    }
    // A window may not exceed the desktop: 1024x768 on an 800x600 desktop becomes 800x600.
    if (!bFullScreen) {
        iWidth = std::min(iWidth, GetSystemMetrics(SM_CXSCREEN));
        iHeight = std::min(iHeight, GetSystemMetrics(SM_CYSCREEN));
    }
    ApplyWindowStyle();

    LogPrintf("%dx%dx%d", iWidth, iHeight, iBPP);
    LogLine("First Create Context begin...");
    HRESULT hr = CreateContext(iBPP, bFullScreen);
    if (SUCCEEDED(hr)) {
        LogLine("Ok");
    } else {
        LogLine("Second Create Context (try 16 bit) begin...");
        // The order of attempts is the requested mode, then 16 bits if 24 or 32 were asked for,
        // then the opposite of the requested window mode.
        if (iBPP == 32 || iBPP == 24) {
            hr = CreateContext(16, bFullScreen);
            if (SUCCEEDED(hr)) {
                LogLine("! Error: Failed to initialize 24/32 bit display mode.\n! Rolling back to 16 bit.");
                iBPP = iVideoBPP = 16;
            }
        }
        if (FAILED(hr) && bFullScreen) {
            LogLine("3 Create Context (try Windowed) begin...");
            hr = CreateContext(iBPP, false);
            if (FAILED(hr))
                EngineError(hr);
            LogLine("! Error: Failed to initialize fullscreen mode.\n! Rolling back to windowed.");
            bFullScreen = false;
            // The flag is corrected along with the member, because the next Create reads the mode
            // from the flag and would otherwise repeat the failed attempt.
            dwDeviceFlags &= ~kDeviceFullScreen;
            // The window was shaped for full screen; give it its windowed form.
            ApplyWindowStyle();
        } else if (FAILED(hr)) {
            LogLine("4 Create Context (try Full Screen) begin...");
            hr = CreateContext(iBPP, true);
            if (FAILED(hr))
                EngineError(hr);
            LogLine("! Error: Failed to initialize windowed mode.\n! Switching to fullscreen.");
            bFullScreen = true;
            dwDeviceFlags |= kDeviceFullScreen;
            ApplyWindowStyle();
        }
    }

    if (!pD3DX) {
        // Run returns this code as its result. bCreated stays false, so no frame is drawn
        // meanwhile.
        PostQuitMessage(-2002);
        return;
    }
    // ShowCursor moves a counter and the cursor shows while it is 0 or more, so one call may not
    // be enough; the loops run until the sign is right.
    if (bFullScreen)
        while (ShowCursor(FALSE) >= 0) {
        }
    else
        while (ShowCursor(TRUE) < 0) {
        }
    // Destroy releases every pointer fetched here, so a new one needs a line in both places.
    pD3DDevice = pD3DX->GetD3DDevice();
    pD3D = pD3DX->GetD3D();
    pDD = pD3DX->GetDD();
    pPrimary = pD3DX->GetPrimary();
    pBackBuffer = pD3DX->GetBackBuffer(0);
    pZBuffer = pD3DX->GetZBuffer();
    // Set before CreateList runs, so a callback that calls Create again returns at once.
    bCreated = true;
    CreateList.Process();
}

void CDevice::Destroy()
{
    if (!bCreated)
        return;
    LogLine("DEVICE: Destroy");
    while (ShowCursor(TRUE) < 0) {
    }
    // Runs while the interfaces are still valid, so listeners can release their own device objects
    // before the device goes.
    DestroyList.Process();
    bCreated = false;
    // The next device starts with nothing bound to stage 0.
    iCurrentTexture = -1;
    ReleaseAndNull(pD3DDevice);
    ReleaseAndNull(pPrimary);
    ReleaseAndNull(pBackBuffer);
    ReleaseAndNull(pZBuffer);
    ReleaseAndNull(pD3D);
    ReleaseAndNull(pDD);
    // The context goes last, after the interfaces obtained from it.
    ReleaseAndNull(pD3DX);
}

void CDevice::HandleModeChanges()
{
    LogLine("DEVICE: HandleModeChanges");
    if (!pDD)
        return;
    HRESULT hr = pDD->TestCooperativeLevel();
    // Any other result means the display is not available to us at present, so the device is not
    // rebuilt.
    if (hr == DD_OK || hr == DDERR_WRONGMODE) {
        Destroy();
        Create();
    }
    // Tested again because Destroy cleared the pointer and Create may have failed to set it.
    if (pDD)
        pDD->RestoreAllSurfaces();
}

// Makes room for count vertices of the given format; the last argument is ignored. The caller owns
// the buffer and must release it.
IDirect3DVertexBuffer7* CDevice::CreateVertexBuffer(DWORD format, DWORD count, bool)
{
    // Every buffer lives in system memory: the analysis never picks a device
    // that transforms in hardware.
    D3DVERTEXBUFFERDESC desc{sizeof(D3DVERTEXBUFFERDESC), D3DVBCAPS_SYSTEMMEMORY, format, count};
    IDirect3DVertexBuffer7* buffer = nullptr;
    // Without Direct3D, the call is reported through EngineError just like a failed creation.
    HRESULT hr = pD3D ? pD3D->CreateVertexBuffer(&desc, &buffer, 0) : DDERR_INVALIDOBJECT;
    if (FAILED(hr))
        EngineError(hr);
    return buffer;
}
