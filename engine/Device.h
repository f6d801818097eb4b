// CDevice: the game program's one render device. It owns the main window, the
// D3DX context and the Direct3D objects taken from it, the five listener lists
// that drive every frame, the frame timer and the camera of the current frame.
#pragma once

#include "engine/Registrator.h"

#include <platform/d3dx.h>
#include <platform/window.h>

#include <cstdint>

class CDevice {
public:
    CDevice();
    ~CDevice();

    // The main loop; returns the quit message's exit code once WM_QUIT was taken.
    int Run();
    void RenderFrame();
    void CreateRenderWindow();
    void AnalyseHardware();
    void Create();
    void Destroy();
    void HandleModeChanges();
    // One attempt at a D3DX context in the device's size.
    HRESULT CreateContext(int bits, bool fullScreen);
    IDirect3DVertexBuffer7* CreateVertexBuffer(DWORD format, DWORD count, bool systemMemory);

    static LRESULT WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);

    // The network session layer lives above the engine: the program sets this
    // hook, which takes the session's registered message (true) or leaves it.
    bool (*pfnNetworkMessage)(UINT message, WPARAM wParam, LPARAM lParam) = nullptr;

    RECT rcClient{};
    bool bClassRegistered = false;
    bool bCreated = false;
    bool bActive = false;
    // While false every message but WM_ACTIVATEAPP goes to the default procedure.
    bool bWindowGate = true;
    std::int64_t iLastCounter = 0;
    float fLastInterval = 0;
    float fCounterFrequency = 1;
    HWND hWnd = nullptr;
    HCURSOR hCursor = nullptr;
    bool bActivatedBefore = false;

    Monitor::CRegistrator<CRender2DListener> Render2DList;
    Monitor::CRegistrator<CDeviceDestroyListener> DestroyList;
    Monitor::CRegistrator<CDeviceCreateListener> CreateList;
    Monitor::CRegistrator<CFrameListener> FrameList;
    Monitor::CRegistrator<CRenderListener> RenderList;

    // Index of the texture bound to stage 0, -1 for none.
    int iCurrentTexture = -1;
    float fFrameRate = 30.0f;
    int iPrimitives = 0;
    int iHWLevel = 0;
    int iWidth = 0, iHeight = 0;
    int iBPP = 0;
    bool bFullScreen = false;
    // Seconds since the previous frame, at most 0.05.
    float fFrameTime = 0;
    // Rows of the inverse view matrix of the current frame.
    D3DXVECTOR3 vCameraPos, vCameraDir, vCameraUp;
    D3DXMATRIX mView, mProjection, mViewProjection;

private:
    void ApplyWindowStyle();
};

extern CDevice Device;

// The application name: "Kelvor", or app_name of the system configuration.
// It titles the window when the string table has no program title.
extern char szAppName[64];

// The Direct3D objects of the device, null while it does not exist.
extern ID3DXContext* pD3DX;
extern IDirect3DDevice7* pD3DDevice;
extern IDirectDrawSurface7* pPrimary;
extern IDirectDrawSurface7* pBackBuffer;
extern IDirectDrawSurface7* pZBuffer;
extern IDirectDraw7* pDD;
extern IDirect3D7* pD3D;

// In full screen, makes what is drawn through GDI next (boxes, the menu) seen.
void FlipToGdiInFullScreen();

// Video settings read by CDevice::Create.
constexpr DWORD kDeviceFullScreen = 0x1;
constexpr DWORD kDeviceTripleBuffer = 0x2;
extern int iVideoWidth;
extern int iVideoBPP;
extern int iD3DXDevice;
extern DWORD dwDeviceFlags;

// Shared constants: the identity; the white lit quad of the sun, texture
// corners (1,1), (0,1), (0,0), (1,0); the plane x = 11.5 between the boards.
extern const D3DXMATRIX IdentityMatrix;
extern const D3DLVERTEX QuadTemplate[4];
extern const D3DXPLANE BoardPlane;
