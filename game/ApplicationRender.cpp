// The application's render pass, run once per frame inside the scene after
// the first second: the menu swing, the scene and the sun, then the corner
// controls, the demo link and the episode title over it. The swing widens the
// view and tips the camera down until the main menu opens, and narrows it
// back afterwards.
#include "scene/Bullet.h"
#include "game/Application.h"

#include "engine/Device.h"
#include "engine/EngineFont.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "game/CameraInput.h"
#include "game/CameraLink.h"
#include "game/Cursor.h"
#include "game/HudManager.h"
#include "game/NetworkSession.h"
#include "game/ObjectManager.h"
#include "game/ProgramSettings.h"
#include "game/StatusText.h"
#include "scene/SunFlare.h"

#include <iterator>

namespace {

constexpr int kArrowDown = 0xD0;
constexpr float kShadowOffset = 0.004f;
constexpr DWORD kShadowColor = 0xff000000;
constexpr DWORD kTitleColor = 0xffffedc1;

const char* const kEpisodeTitles[] = {"Age of Sail", "Fantasy World", "Supernova", "On the Orbit"};

// Text with its shadow a little below and to the right.
void ShadowedText(CEngineFont& font, float x, float y, float size, DWORD color, const char* text)
{
    font.fSize = size;
    font.dwColor = kShadowColor;
    font.OutText(x + kShadowOffset, y + kShadowOffset, "%s", text);
    font.dwColor = color;
    font.OutText(x, y, "%s", text);
}

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

// The last of every pass, the menu's too: the status label, then the corner
// cursor, which shows in a window as well.
void RenderLabelAndCornerCursor(CApplication& app)
{
    if (app.pStatusText)
        app.pStatusText->Render();
    if (app.pCornerCursor) {
        const bool fullScreen = Device.bFullScreen;
        Device.bFullScreen = true;
        app.pCornerCursor->Render();
        Device.bFullScreen = fullScreen;
    }
}

} // namespace

void CApplication::SetProjection(float fov)
{
    const float aspect = Device.iWidth > 0 ? static_cast<float>(Device.iHeight) / Device.iWidth : 0.75f;
    Device.mProjection = PerspectiveForFov(fov, aspect, 0.3f, 250.0f);
    if (pD3DDevice)
        Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_PROJECTION, &Device.mProjection));
}

CornerConditions CApplication::CornerState() const
{
    CornerConditions c;
    c.hidden = bCornerHidden;
    c.quiet = bComputerQuiet;
    c.placement = placementActive;
    c.local = menuParams.connectionKind == dpLOCAL;
    return c;
}

bool CApplication::HitMenuButton(int x, int y)
{
    return corners.Hit(ccMenu, x, y, CornerState());
}

bool CApplication::HitRotationKnob(int x, int y, bool& knobDrag)
{
    CCameraManager* cameras = pCameraManager;
    return corners.HitKnob(x, y, bLeftHeld, knobDrag, CornerState(),
                           [cameras](int code, float amount) { CameraRotate(cameras, code, amount); });
}

bool CApplication::HitPaletteButton(int x, int y)
{
    return corners.Hit(ccPalette, x, y, CornerState());
}

bool CApplication::HitChatButton(int x, int y)
{
    return corners.Hit(ccChat, x, y, CornerState());
}

CursorKind CApplication::CursorAt(int, int, bool overKnob)
{
    CursorSituation s;
    s.state = iState;
    s.overKnob = overKnob;
    // The pick reads the pointer itself, as the device's cursor.
    Cell cell{};
    s.board = pObjectManager ? pObjectManager->PickCell(cell, nullptr) : coNone;
    if (s.board != coNone && InBoard(cell)) {
        const CBoard& board = s.board == coEnemy ? pObjectManager->EnemyBoard() : pObjectManager->OwnBoard();
        const BoardCell& c = board.CellAt(cell.x, cell.y);
        s.marked = c.hit || c.miss;
    } else {
        s.board = coNone;
    }
    return ChooseCursor(s);
}

namespace {

// The shot in the air and, in the sea episodes, its splash column.
void RenderShotVisual(bool sea)
{
    if (!pBullet)
        return;
    pBullet->Render();
    if (sea && pBullet->pSplash)
        pBullet->pSplash->Render();
}

} // namespace

void CApplication::OnRender()
{
    if (pBackBuffer && pBackBuffer->IsLost() == DDERR_SURFACELOST) {
        LogLine("  CApplication::OnRender() surface lost");
        return;
    }

    if (bMenuSwing) {
        const float dt = Device.fFrameTime;
        if (bMenuSwingOut) {
            if (fMenuSwingAngle < kSwingFieldOfView) {
                CameraTurnAndUpdate(pCameraManager, kArrowDown, -0.25f, false);
                fMenuSwingAngle += kSwingSpeed * dt;
                SetProjection(fMenuSwingAngle);
            } else {
                bMenuSwing = false;
                bMenuOpenRequest = true;
            }
        } else {
            if (fMenuSwingAngle > kFieldOfView) {
                CameraTurnAndUpdate(pCameraManager, kArrowDown, 0.125f, true);
                fMenuSwingAngle -= kSwingSpeed * dt;
                SetProjection(fMenuSwingAngle);
            } else {
                bMenuSwing = false;
                SetProjection(kFieldOfView);
            }
        }
    }

    // Only the sea episodes have a sun.
    const int episode = g_program.iEpisode;
    const bool sea = episode == 0 || episode == 1;
    if (pObjectManager)
        pObjectManager->Render();
    if (bMenuPending) {
        if (pSun && sea)
            pSun->Render();
        RenderShotVisual(sea);
        RenderLabelAndCornerCursor(*this);
        return;
    }
    RenderShotVisual(sea);
    if (pSun && sea)
        pSun->Render();

    const CornerConditions c = CornerState();
    if (pD3DDevice && !c.hidden && !c.quiet) {
        DWORD zwrite = TRUE;
        Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite));
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
        TextureManager.Bind(iControlTexture);
        for (int i = 0; i < CCornerControls::kCount; ++i)
            if (CCornerControls::Drawn(i, c))
                Check(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLELIST, D3DFVF_TLVERTEX, corners.quads[i],
                                                CCornerControls::kVertices, 0));
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zwrite));
    }

    if (pFont && pDemo)
        ShadowedText(*pFont, fDemoLinkX, fDemoLinkY, kDemoLinkSize, dwDemoLinkColor, psDemoLink);
    if (pHud)
        pHud->Render();
    // The episode is the stored setting: a value outside the table shows no title.
    if (pFont && episode >= 0 && episode < static_cast<int>(std::size(kEpisodeTitles)) && Device.iWidth > 0 &&
        Device.iHeight > 0) {
        const char* title = kEpisodeTitles[episode];
        pFont->fSize = kTitleSize;
        const float x = -pFont->GetTextWidth(title) / static_cast<float>(Device.iWidth);
        const float y = 2.0f * kTitleTop / static_cast<float>(Device.iHeight) - 1.0f;
        ShadowedText(*pFont, x, y, kTitleSize, kTitleColor, title);
    }
    if (pFont)
        pFont->OnRender();
    if (pCursor)
        pCursor->Render();
    RenderLabelAndCornerCursor(*this);
}
