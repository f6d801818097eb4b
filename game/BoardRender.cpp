// How a board draws itself inside the object manager's scene pass.
#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/TextureManager.h"
#include "game/Application.h"
#include "game/Board.h"
#include "scene/CellEffect.h"

namespace {

// The device calls in this file pass through here, so a failure reaches EngineError with its
// result code.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

// Must match CellVertex in order and size: position 12 bytes, normal 12, colour 4, texture
// coordinate 8, together 36. Direct3D steps through the quads by this format alone.
constexpr DWORD kCellFormat = D3DFVF_XYZ | D3DFVF_NORMAL | D3DFVF_DIFFUSE | D3DFVF_TEX1;
static_assert(sizeof(CellVertex) == 36, "position, normal, diffuse and one texture coordinate");

// The water plane y = 0.
const D3DXPLANE kWaterPlane{0.0f, 1.0f, 0.0f, 0.0f};

} // namespace

// Cells write no depth, so the order counts: ships drawn after them are never hidden by a cell. In
// space the ships go first. Effects come last either way.
void CBoard::Render()
{
    if (IsSpace()) {
        RenderShips();
        RenderCells();
    } else {
        RenderCells();
        RenderShips();
    }
    RenderCellEffects();
}

// Runs for the normal view and again for the reflection. Lighting is left on at the end, whatever
// it was on entry.
void CBoard::RenderCellEffects()
{
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE));
    // Light mode (the application's) draws no sprites; the board still
    // ages and removes the effects.
    if (!pApplication || !pApplication->bLight)
        for (auto& column : cells)
            for (BoardCell& c : column) {
                if (c.effect)
                    c.effect->Render();
                if (c.queuedEffect)
                    c.queuedEffect->Render();
            }
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE));
}

void CBoard::RenderCells()
{
    DWORD zwrite = TRUE;
    // Depth writing is read here and put back at the end, while lighting is simply switched on
    // again.
    Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, FALSE));
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
    TextureManager.Bind(textures[static_cast<int>(CellPicture::Zone)]);
    for (int x = 0; x < kBoardSize; ++x)
        for (int y = 0; y < kBoardSize; ++y) {
            BoardCell& cell = cells[x][y];
            TextureManager.Bind(textures[static_cast<int>(PictureOf(cell))]);
            cell.toPlace = 0; // shown for one drawing
            // Quads are stored column by column: x = 3, y = 7 is quad 37. Four strip vertices make
            // two triangles.
            Check(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, kCellFormat, quads[x * kBoardSize + y], 4, 0));
        }
    Device.iPrimitives += 2 * kBoardSize * kBoardSize;
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zwrite));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE));
}

void CBoard::RenderShips()
{
    for (CBoardShip* ship : shipList)
        if (ship->bVisible)
            ship->Render();
}

// Draws ships and effects a second time through a mirrored view, then restores the changed state
// for the normal pass.
void CBoard::RenderReflection(bool reflections)
{
    if (!reflections)
        return;
    D3DXMATRIX reflect, mirrored;
    D3DXMatrixReflect(&reflect, &kWaterPlane);
    // The reflection comes before the view, so it acts on world positions: a point at y = 2 is
    // seen at y = -2.
    D3DXMatrixMultiply(&mirrored, &reflect, &Device.mView);
    // Sprites and billboards face the mirrored camera too.
    D3DXMatrixMultiply(&Device.mViewProjection, &mirrored, &Device.mProjection);
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &mirrored));
    // Only what lies above the water is mirrored.
    const float plane[4] = {kWaterPlane.a, kWaterPlane.b, kWaterPlane.c, kWaterPlane.d};
    Check(pD3DDevice->SetClipPlane(0, plane));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_CLIPPLANEENABLE, 1));
    // The mirror reverses the winding.
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CW));
    RenderShips();
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_CULLMODE, D3DCULL_CCW));
    // Effects that advance while they draw must not advance twice a frame.
    const float frameTime = Device.fFrameTime;
    Device.fFrameTime = 0.0f;
    RenderCellEffects();
    Device.fFrameTime = frameTime;
    // Device.mView was left untouched, so the normal view-projection can be rebuilt from it.
    D3DXMatrixMultiply(&Device.mViewProjection, &Device.mView, &Device.mProjection);
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_CLIPPLANEENABLE, 0));
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_VIEW, &Device.mView));
}
