#include "game/ObjectManager.h"

#include <cmath>
#include <cstdio>
#include <strings.h>

#include <platform/files.h>

#include "engine/Device.h"
#include "engine/TextureManager.h"

#include "engine/Random.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "game/HotSeat.h"

CObjectManager* pObjectManager = nullptr;

void BulletHole::Build(float screenW, float screenH)
{
    const float s = screenW * halfSize;
    const float cx = screenW * centreX;
    const float cy = screenH * centreY;
    const float c = std::cos(angle), sn = std::sin(angle);
    static constexpr float kCorner[4][2] = {{-1, 1}, {-1, -1}, {1, 1}, {1, -1}};
    static constexpr float kUV[4][2] = {{0, 1}, {0, 0}, {1, 1}, {1, 0}};
    for (int i = 0; i < 4; ++i) {
        const float x = kCorner[i][0] * s, y = kCorner[i][1] * s;
        vertices[i] = {cx + x * c - y * sn, cy + x * sn + y * c, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu,
                       kUV[i][0], kUV[i][1]};
    }
}

namespace {

void PlaySlot(int slot, bool copyAllowed, const WorldPoint* at = nullptr)
{
    CSoundManager* sounds = CSoundManager::Active();
    if (!sounds)
        return;
    if (at)
        sounds->PlaySlot(slot, copyAllowed, std::nullopt, std::nullopt, D3DVECTOR{at->x, at->y, at->z});
    else
        sounds->PlaySlot(slot, copyAllowed);
}

} // namespace

CObjectManager::CObjectManager()
{
    ownBoard.SetPresenter(this);
    enemyBoard.SetPresenter(this);
    enemyBoard.SetShipFinder([this](const char* name) { return FindShip(name); });
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);
    OnDeviceCreate();
}

CObjectManager::~CObjectManager()
{
    Device.CreateList.Remove(this);
    Device.DestroyList.Remove(this);
    OnDeviceDestroy();
    if (pObjectManager == this)
        pObjectManager = nullptr;
}

void CObjectManager::OnDeviceCreate()
{
    OnDeviceDestroy();
    for (int n = 1;; ++n) {
        char path[64], name[64];
        std::snprintf(path, sizeof path, "data\\maps\\bullets\\bullet%d.jpg", n);
        std::FILE* f = OpenFile(path, "rb");
        if (!f)
            break;
        std::fclose(f);
        std::snprintf(name, sizeof name, "bullets\\bullet%d.jpg", n);
        bulletTextures.Append(TextureManager.Acquire(name, true));
    }
    for (BulletHole& hole : bulletHoles) {
        hole.texture = bulletTextures.count ? Rand() % bulletTextures.count : 0;
        hole.Build(fScreenW, fScreenH);
    }
}

void CObjectManager::OnDeviceDestroy()
{
    for (int t : bulletTextures)
        TextureManager.Release(t);
    bulletTextures.count = 0;
}

CBoardShip* CObjectManager::AdoptShip(CBoardShip* ship)
{
    if (ship)
        ships.Append(ship);
    return ship;
}

CBoardShip* CObjectManager::FindShip(const char* name) const
{
    for (CBoardShip* ship : ships)
        if (strcasecmp(ship->Name(), name) == 0)
            return ship;
    return nullptr;
}

void CObjectManager::SetEpisode(int episode)
{
    ownBoard.SetEpisode(episode);
    enemyBoard.SetEpisode(episode);
}

void CObjectManager::OnGameStateChanged(int state)
{
    switch (state) {
    case kPlacement:
        counters.ResetAfloat();
        ownBoard.Reset();
        enemyBoard.Reset();
        for (CBoardShip* ship : ships) {
            ship->ResetForGame();
            if (ship->IsEnemy())
                enemyBoard.AddShip(ship);
        }
        if (!bDemoRunning && !bAutoPlacement) {
            iFixedCameraView = hotSeat ? 2 : 0;
            // The second person's earlier fleet waits out of sight.
            if (hotSeat)
                for (int i = 0; i < enemyBoard.ShipCount(); ++i)
                    enemyBoard.ShipAt(i)->restPosition = {100.0f, 100.0f, 100.0f};
        }
        SelectShip(kMaxShipSize - 1);
        if (bAutoPlacement)
            AutoPlaceFleet();
        else
            pSelectedShip = nullptr;
        break;
    case kWaitOpponent:
        for (CBoardShip* ship : ships)
            ship->bBobbing = true;
        break;
    case kReplay:
        counters.ResetAfloat();
        ownBoard.ResetForReplay();
        enemyBoard.ResetForReplay();
        for (CBoardShip* ship : ships) {
            ship->bAfloat = true;
            ship->bWreck = false;
        }
        break;
    default:
        break;
    }
}

CBoardShip* CObjectManager::RandomLiveShip(const CBoard& board, const int (&afloat)[kMaxShipSize]) const
{
    if (FleetCounters::Total(afloat) == 0)
        return nullptr;
    int i;
    do
        i = Rand() & 3;
    while (afloat[i] == 0);
    const bool forward = RandUnit() > 0.5f;
    const int n = board.ShipCount();
    for (int k = 0; k < n; ++k) {
        CBoardShip* ship = board.ShipAt(forward ? k : n - 1 - k);
        // A ship without cells has no gun to fire from.
        if (ship->Size() == i + 1 && ship->bAfloat && ship->CellCount() > 0)
            return ship;
    }
    return nullptr;
}

CBoardShip* CObjectManager::GetRandomOwnLiveShip() const { return RandomLiveShip(ownBoard, counters.ownAfloat); }

CBoardShip* CObjectManager::GetRandomEnemyLiveShip() const
{
    return RandomLiveShip(enemyBoard, counters.enemyAfloat);
}

void CObjectManager::AddBulletHole()
{
    if (Rand() % 5 != 0 || bulletHoles.count >= kMaxBulletHoles)
        return;
    PlaySlot(SND_BULLET, true);
    if (bulletTextures.count == 0)
        return;
    BulletHole hole;
    float scale = RandUnit() + 0.5f;
    if (scale <= 0.8f)
        scale = 0.8f;
    hole.halfSize = 0.02f * scale;
    hole.centreX = RandUnit();
    if (hole.centreX < hole.halfSize)
        hole.centreX = hole.halfSize;
    hole.centreY = RandUnit();
    if (hole.centreY < hole.halfSize)
        hole.centreY = hole.halfSize;
    hole.angle = RandUnit() * 2.0f * static_cast<float>(M_PI);
    hole.texture = Rand() % bulletTextures.count;
    hole.Build(fScreenW, fScreenH);
    bulletHoles.Append(hole);
}

void CObjectManager::SetScreenSize(float w, float h)
{
    fScreenW = w;
    fScreenH = h;
    for (BulletHole& hole : bulletHoles)
        hole.Build(w, h);
}

void CObjectManager::PlayShootSound()
{
    if (bFunShoot)
        return;
    CSoundManager* sounds = CSoundManager::Active();
    if (!sounds)
        return;
    if (CSound* shoot = sounds->pSlots[SND_SHOOT])
        shoot->iVolume = 0; // the loudest
    sounds->PlaySlot(SND_SHOOT, true);
}

void CObjectManager::OnShipPlaced(CBoard& board, CBoardShip& ship)
{
    PlaySlot(board.IsSpace() ? SND_SHIP_PLACE_SPACE : SND_SHIP_PLACE, false, &ship.position);
}

void CObjectManager::OnHit(CBoard& board, int x, int y)
{
    AddBulletHole();
    PlaySlot(board.IsSpace() ? SND_HIT_SPACE : SND_HIT, true);
}

void CObjectManager::OnMiss(CBoard& board, int x, int y)
{
    if (!board.IsSpace())
        PlaySlot(SND_MISS, true);
    else if (board.Episode() == 2 || !bFunShoot)
        PlaySlot(SND_MISS_SPACE, true);
}

void CObjectManager::OnShoot(CBoard& board, int x, int y, bool enemy) { PlayShootSound(); }

void CObjectManager::OnShipDestroyed(CBoard& board, int size, int x, int y)
{
    PlaySlot(board.IsSpace() ? SND_SHIP_EXPLODE_SPACE : SND_SHIP_EXPLODE, true);
}

namespace {
void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}
} // namespace

void CObjectManager::RenderBulletHoles()
{
    DWORD zwrite = TRUE;
    Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
    static_assert(sizeof(BulletHole::Vertex) == 32, "position, rhw, diffuse, specular, one texture coordinate");
    for (const BulletHole& hole : bulletHoles) {
        TextureManager.Bind(hole.texture < bulletTextures.count ? bulletTextures[hole.texture] : -1);
        Check(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
                                        hole.vertices, 4, 0));
    }
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zwrite));
}

float CObjectManager::BoardSide(float cameraX)
{
    return BoardPlane.a * cameraX + BoardPlane.d;
}

void CObjectManager::Render()
{
    if (pBackBuffer && pBackBuffer->IsLost() != DD_OK) {
        LogLine("CObjectManager - surface lost");
        return;
    }
    const float side = BoardSide(Device.vCameraPos.x);
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE));
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
    if (!enemyBoard.IsSpace()) {
        enemyBoard.RenderReflection(bReflections);
        ownBoard.RenderReflection(bReflections);
    }
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
    // Camera over or left of the channel: the enemy board is the far one.
    CBoard& first = side >= 0.0f ? enemyBoard : ownBoard;
    CBoard& second = side >= 0.0f ? ownBoard : enemyBoard;
    first.Render();
    second.Render();
    if (pSelectedShip)
        pSelectedShip->Render();
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_LIGHTING, TRUE));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_MODULATE));
    RenderBulletHoles();
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_COLOROP, D3DTOP_SELECTARG1));
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
}
