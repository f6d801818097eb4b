/*
 * Holds the scene and turns the battle into pictures and sounds. The models and scenery live in
 * one object list, while the ship records live in another and point at the models, so a record
 * must be cleared or given a new model when its old one is deleted. Each frame OnFrame passes the
 * records' poses to the models and updates the objects and cell effects, and Render draws
 * everything in an order fixed by blending. OnGameStateChanged prepares boards, ships, camera and
 * palette for a new phase. The boards report placements, shots, hits and losses back through the
 * On... methods, which answer with sounds, splashes, camera shake and bullet holes.
 */
#include "game/ObjectManager.h"
#include "scene/Bullet.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <strings.h>

#include <platform/files.h>

#include "engine/Device.h"
#include "engine/Config.h"
#include "engine/EngineFont.h"
#include "engine/Files.h"
#include "engine/TextureManager.h"
#include "game/ModelShip.h"
#include "scene/BirdObject.h"
#include "scene/Camera.h"
#include "scene/CameraManager.h"
#include "scene/ObjectClasses.h"
#include "scene/ShipObject.h"
#include "scene/StarSky.h"
#include "scene/StaticObject.h"

#include "engine/Random.h"
#include "engine/Sound.h"
#include "engine/SoundManager.h"
#include "game/Application.h"
#include "game/HotSeat.h"
#include "game/ShipPalette.h"

// The constructor does not set this pointer, but the destructor clears it if it still names the
// object being destroyed. pCaptionFont below is set by the constructor.
CObjectManager* pObjectManager = nullptr;
CEngineFont* pCaptionFont = nullptr;

// Turns the hole's screen fractions into four pixel vertices, turned by angle about the centre.
// The width scales both directions, so the hole stays square: a halfSize of 0.02 on 800 x 600
// gives s = 16, a square of 32 pixels, and a centre of 0.5, 0.5 lies at 400, 300. The corner order
// is the one a triangle strip needs.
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
        // The vertices are already in screen space: depth 0 puts them in front of the scene, and
        // an rhw of 1 keeps the texture free of perspective.
        vertices[i] = {cx + x * c - y * sn, cy + x * sn + y * c, 0.0f, 1.0f, 0xFFFFFFFFu, 0xFFFFFFFFu,
                       kUV[i][0], kUV[i][1]};
    }
}

namespace {

// Does nothing while no sound manager is active, so the callers need no test of their own. With a
// point given, the sound is played at that place in the world.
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
    captionFont = new CEngineFont("data\\fonts\\arial.fnt");
    pCaptionFont = captionFont;
    // A game folder without the effects configuration (tools, tests) plays
    // without cell effects.
    if (FileExists("data\\effects.ltx")) {
        CConfig config("data\\effects.ltx", 0, 0);
        LoadEffectTemplates(config);
    } else {
        LogLine("! No data\\effects.ltx: cell effects are off");
    }
    Device.FrameList.Add(this, Monitor::kPriorityDefault);
    Device.CreateList.Add(this, Monitor::kPriorityDefault);
    Device.DestroyList.Add(this, Monitor::kPriorityDefault);
    // Called directly, so that the textures and the screen size are taken now and not only at the
    // next creation of the device.
    OnDeviceCreate();
}

CObjectManager::~CObjectManager()
{
    Device.FrameList.Remove(this);
    Device.CreateList.Remove(this);
    Device.DestroyList.Remove(this);
    OnDeviceDestroy();
    if (bEffectsLoaded)
        effects.Release();
    // The records point at the models: they go first.
    ships.Clear();
    objects.Clear();
    // Cleared only while it still names this manager's font; another manager may have put its own
    // there since.
    if (pCaptionFont == captionFont)
        pCaptionFont = nullptr;
    delete captionFont;
    if (pObjectManager == this)
        pObjectManager = nullptr;
}

// Can be called again: the earlier templates are released before the new ones are loaded. Both
// boards are given the address of the member, so they must not use it after this manager is gone.
void CObjectManager::LoadEffectTemplates(CConfig& config)
{
    if (bEffectsLoaded)
        effects.Release();
    effects.Load(config);
    bEffectsLoaded = true;
    ownBoard.SetEffectTemplates(&effects);
    enemyBoard.SetEffectTemplates(&effects);
}

// Keeps the last known size while the device reports none, so that holes are never built for a
// screen of zero width.
void CObjectManager::TakeDeviceSize()
{
    if (Device.iWidth > 0 && Device.iHeight > 0) {
        fScreenW = static_cast<float>(Device.iWidth);
        fScreenH = static_cast<float>(Device.iHeight);
    }
}

// Releases the old textures first, so a second creation without a destruction between them does
// not acquire the set twice.
void CObjectManager::OnDeviceCreate()
{
    OnDeviceDestroy();
    // A new device may bring another screen size: the holes follow it.
    TakeDeviceSize();
    // Numbers run from 1 to the first missing file, so a gap ends the set: with files 1, 2 and 4,
    // two textures are loaded. The file is opened only to see that it exists; the texture manager
    // is given the name without its leading folders.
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
        // The new set may be smaller than the one a hole's index was drawn from, so each hole
        // draws again. With no textures the index is 0, which also avoids a division by zero.
        hole.texture = bulletTextures.count ? Rand() % bulletTextures.count : 0;
        hole.Build(fScreenW, fScreenH);
    }
}

// Setting the count to 0 makes a second call harmless, which matters because OnDeviceCreate and
// the destructor call this too. The holes themselves stay and are given new textures at the next
// creation.
void CObjectManager::OnDeviceDestroy()
{
    for (int t : bulletTextures)
        TextureManager.Release(t);
    bulletTextures.count = 0;
}

namespace {

// Has to accept each class NewScenery can create. RemoveScenery goes by this test, so a class left
// out here would survive a reload and then stand in the scene twice.
bool IsScenery(CSceneObject* o)
{
    return dynamic_cast<CBirdObject*>(o) || dynamic_cast<CStaticObject*>(o) || dynamic_cast<CStarSky*>(o);
}

// A new scene object of a scenery class, shown; null for other classes.
CSceneObject* NewScenery(int cls, CConfig* config, const char* section)
{
    CSceneObject* o = nullptr;
    if (cls == kClassBird)
        o = new CBirdObject(config, section);
    else if (cls == kClassStatic)
        o = new CStaticObject(config, section);
    else if (cls == kClassStarSky)
        o = new CStarSky(config, section);
    if (o)
        o->visible = true;
    return o;
}

bool IsShipClass(int cls) { return cls >= kClassShip1 && cls <= kClassSpaceship4; }
// A ship's class number is itself the size, and a spaceship's is four more than its size. The
// class constants must keep this numbering.
int ShipSize(int cls) { return cls >= kClassSpaceship1 ? cls - 4 : cls; }

CShipObject* NewShip(int cls, CConfig* config, const char* section)
{
    CShipObject* ship = cls >= kClassSpaceship1 ? new CSpaceshipObject(config, section) : new CShipObject(config, section);
    ship->kind = ShipSize(cls);
    return ship;
}

} // namespace

// Ignores null, which NewScenery returns for a class it does not know; such an entry of the object
// list is passed over.
void CObjectManager::Take(CSceneObject* object)
{
    if (object)
        objects.Append(object);
}

void CObjectManager::SortByPriority()
{
    // Stable: objects of one priority keep their order, so blending never flickers.
    std::stable_sort(objects.begin(), objects.end(),
                     [](const CSceneObject* a, const CSceneObject* b) { return a->priority < b->priority; });
}

// The first load creates the scenery, the ship models and their records. A later one, recognised
// by the list not being empty, replaces the scenery but keeps the records and only exchanges their
// models, so a game in progress survives a change of episode.
void CObjectManager::LoadObjects(CConfig* config, const char* section)
{
    const bool reload = objects.count > 0;
    if (reload)
        RemoveScenery();
    char entry[kConfigValueSize], value[kConfigValueSize];
    for (int n = 0; config->GetLine(section, n, entry, value); ++n) {
        const int cls = GetObjectClass(config, entry);
        if (!IsShipClass(cls)) {
            Take(NewScenery(cls, config, entry));
            continue;
        }
        if (!reload) {
            CShipObject* model = NewShip(cls, config, entry);
            Take(model);
            ships.Append(new CModelShip(model, ShipSize(cls)));
            continue;
        }
        char name[kConfigValueSize] = {};
        config->GetString(entry, "name", name);
        CModelShip* record = nullptr;
        for (CBoardShip* s : ships)
            if (strcasecmp(s->Name(), name) == 0)
                record = dynamic_cast<CModelShip*>(s);
        // Also refuses a ship that was adopted without a scene model, since there is nothing to
        // exchange.
        if (!record || !record->Model()) {
            LogPrintf("! Object list names a ship that is not loaded: %s", name);
            continue;
        }
        CShipObject* model = NewShip(cls, config, entry);
        // The new model takes the old one's place in the list, so the list goes on owning exactly
        // one model for this record.
        for (CSceneObject*& o : objects)
            if (o == record->Model()) {
                delete o;
                o = model;
            }
        // Until this call the record still holds the address of the deleted model, so nothing may
        // use Model() in between.
        record->SetModel(model);
    }
    // New scenery was appended at the end and exchanged models may have another priority, so the
    // order has to be made again after either kind of load.
    SortByPriority();
}

CSceneObject* CObjectManager::FindObject(const char* name) const
{
    for (CSceneObject* o : objects)
        if (strcasecmp(o->name, name) == 0)
            return o;
    return nullptr;
}

void CObjectManager::RemoveScenery()
{
    // Runs from the end, because DeleteAt moves the later objects down and a forward loop would
    // step over the one after each deletion. Ship models stay, as the records still point at them.
    for (int i = objects.count - 1; i >= 0; --i)
        if (IsScenery(objects[i]))
            objects.DeleteAt(i);
    ClearBulletHoles();
}

void CObjectManager::OnFrame()
{
    // Comes before Update, so that the models move on from the pose the game has given the ships
    // in this frame.
    for (CBoardShip* ship : ships)
        if (auto* m = dynamic_cast<CModelShip*>(ship))
            m->Sync();
    for (CSceneObject* o : objects)
        o->Update();
    enemyBoard.UpdateCellEffects();
    ownBoard.UpdateCellEffects();
    // The ship at the cursor, unless the second person is placing theirs.
    if (iGameState == kPlacement && !secondPlayerPlacing)
        UpdatePlacementPreview();
}

// Puts the ship in the same list as the loaded ones, so FindShip and the resets at each change of
// state reach it as well. Null is handed back without being listed.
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

// A manager set on this object goes before the application's. The result can be null when there is
// neither, so callers have to test it.
CCameraManager* CObjectManager::Cameras() const
{
    if (pCameras)
        return pCameras;
    return pApplication ? pApplication->pCameraManager : nullptr;
}

// Stores the state first, because OnFrame and Render choose by it what to do. Placement prepares a
// new game from the beginning, while replay keeps the fleets and only brings the ships back
// afloat.
void CObjectManager::OnGameStateChanged(int state)
{
    iGameState = state;
    CCameraManager* cameras = Cameras();
    switch (state) {
    case kInactive:
        if (cameras)
            cameras->Activate(kCameraFree);
        break;
    case kPlacement:
        if (bDemoRunning || bAutoPlacement) {
            if (cameras)
                cameras->Activate(kCameraFree);
        } else {
            iFixedCameraView = hotSeat ? 2 : 0;
            // The second person's earlier fleet waits out of sight.
            if (hotSeat)
                for (int i = 0; i < enemyBoard.ShipCount(); ++i)
                    enemyBoard.ShipAt(i)->restPosition = {100.0f, 100.0f, 100.0f};
            if (cameras) {
                cameras->Activate(kCameraFixed);
                if (CCamera* camera = cameras->Active())
                    camera->OnGameStateChanged();
            }
        }
        counters.ResetAfloat();
        ownBoard.Reset();
        enemyBoard.Reset();
        // Each ship is reset, but only the enemy's are added to a board here. This has to follow
        // the reset of the boards, so that the new game's list is built on a fresh board.
        for (CBoardShip* ship : ships) {
            ship->ResetForGame();
            if (ship->IsEnemy())
                enemyBoard.AddShip(ship);
        }
        SelectShip(kMaxShipSize - 1);
        if (bAutoPlacement) {
            if (CShipPalette* palette = HudPalette())
                palette->HideList();
            AutoPlaceFleet();
        } else {
            // Takes back the selection made by SelectShip above: nobody has picked a ship yet, and
            // Render would draw the selected one.
            pSelectedShip = nullptr;
            // The palette picks the ships of the fleet placed first: in a
            // game of two people at one machine the second person's.
            if (CShipPalette* palette = HudPalette()) {
                palette->SetMode(!hotSeat, false);
                palette->ShowList();
            }
        }
        break;
    case kWaitOpponent:
        for (CBoardShip* ship : ships)
            ship->bBobbing = true;
        break;
    case kReplay:
        counters.ResetAfloat();
        ownBoard.ResetForReplay();
        enemyBoard.ResetForReplay();
        if (cameras)
            cameras->Activate(kCameraFree);
        // Sunk ships have to be shown again, since the replay tells the battle from its start.
        for (CBoardShip* ship : ships) {
            ship->bAfloat = true;
            ship->bWreck = false;
        }
        break;
    default:
        break;
    }
}

// Draws a size first, then looks for a ship of it. Sizes with none afloat are drawn again: with
// counts 0, 0, 2, 1 only the indexes 2 and 3 are accepted, that is sizes 3 and 4, each equally
// likely. Null means nothing is afloat, or the board has no fitting ship, so the caller must test
// for it.
CBoardShip* CObjectManager::RandomLiveShip(const CBoard& board, const int (&afloat)[kMaxShipSize]) const
{
    // Without this test the loop below would never end for a fleet that is wholly sunk.
    if (FleetCounters::Total(afloat) == 0)
        return nullptr;
    int i;
    do
        i = Rand() & 3;
    while (afloat[i] == 0);
    // Chooses the end from which the board's list is searched, so that two ships of the same size
    // both get their turn.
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

// On average one call in five gets past the first test, and none once kMaxBulletHoles is reached.
// The sound plays even when no hole textures were found; only the hole is left out then.
void CObjectManager::AddBulletHole()
{
    if (Rand() % 5 != 0 || bulletHoles.count >= kMaxBulletHoles)
        return;
    PlaySlot(SND_BULLET, true);
    if (bulletTextures.count == 0)
        return;
    BulletHole hole;
    // The factor lies between 0.8 and 1.5. A draw of 0.1 gives 0.6, is raised to 0.8 and makes a
    // halfSize of 0.016; a draw of 0.9 gives 1.4 and 0.028.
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
    // A size reported by the device replaces one set through SetScreenSize before the vertices are
    // computed.
    TakeDeviceSize();
    hole.Build(fScreenW, fScreenH);
    bulletHoles.Append(hole);
}

// The vertices are in pixels, so each hole is built again from its fractions and keeps its
// relative place on the new screen.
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
    // Set on the slot's sound before each shot, so that a volume left there earlier does not carry
    // over.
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

// Over water the bullet's splash is started at the cell and the sound always follows. In space
// there is no splash, and the sound is left out only when bFunShoot is set and the episode is not
// 2.
void CObjectManager::OnMiss(CBoard& board, int x, int y)
{
    if (!board.IsSpace()) {
        if (pBullet && pBullet->pSplash) {
            const WorldPoint p = board.GetRealPos(x, y);
            pBullet->pSplash->Start(p.x, p.z);
        }
        PlaySlot(SND_MISS, true);
    }
    else if (board.Episode() == 2 || !bFunShoot)
        PlaySlot(SND_MISS_SPACE, true);
}

void CObjectManager::OnShoot(CBoard& board, int x, int y, bool enemy) { PlayShootSound(); }

void CObjectManager::OnShipDestroyed(CBoard& board, int size, int x, int y)
{
    if (CCameraManager* cameras = Cameras())
        cameras->SetModifier(new CCameraShake, 1.0f);
    PlaySlot(board.IsSpace() ? SND_SHIP_EXPLODE_SPACE : SND_SHIP_EXPLODE, true);
}

namespace {
void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}
} // namespace

// Depth writing is off while the holes are drawn. At depth 0 they would otherwise keep anything
// drawn later behind them. The earlier setting is read first and put back at the end.
void CObjectManager::RenderBulletHoles()
{
    DWORD zwrite = TRUE;
    Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZWRITEENABLE, &zwrite));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, FALSE));
    static_assert(sizeof(BulletHole::Vertex) == 32, "position, rhw, diffuse, specular, one texture coordinate");
    for (const BulletHole& hole : bulletHoles) {
        // An index outside the loaded set binds -1 instead of reading past the array, as when the
        // textures have been released but the holes remain.
        TextureManager.Bind(hole.texture < bulletTextures.count ? bulletTextures[hole.texture] : -1);
        Check(pD3DDevice->DrawPrimitive(D3DPT_TRIANGLESTRIP, D3DFVF_XYZRHW | D3DFVF_DIFFUSE | D3DFVF_SPECULAR | D3DFVF_TEX1,
                                        hole.vertices, 4, 0));
    }
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZWRITEENABLE, zwrite));
}

// The plane's equation with only its x and constant terms; Render needs just the sign, to tell
// which board is farther from the camera.
float CObjectManager::BoardSide(float cameraX)
{
    return BoardPlane.a * cameraX + BoardPlane.d;
}

// Opaque objects are drawn first without blending, then the reflections, the transparent objects
// and the sky, and then the boards from far to near, because a blended surface mixes with what is
// already on the screen. The bullet holes come after them, as they lie on the screen and not in
// the world.
void CObjectManager::Render()
{
    if (pBackBuffer && pBackBuffer->IsLost() != DD_OK) {
        LogLine("CObjectManager - surface lost");
        return;
    }
    const float side = BoardSide(Device.vCameraPos.x);
    // Reflection models stand in for the mirror pass while it is off.
    auto drawn = [this](const CStaticObject* s) { return bReflections || !s->reflect; };
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE));
    for (CSceneObject* o : objects) {
        if (auto* st = dynamic_cast<CStaticObject*>(o)) {
            if (!st->transparent && drawn(st))
                o->Render();
        } else if (dynamic_cast<CBirdObject*>(o)) {
            o->Render();
        }
    }
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG1, D3DTA_TEXTURE));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE));
    Check(pD3DDevice->SetTransform(D3DTRANSFORMSTATE_WORLD, &IdentityMatrix));
    // Only a board on water has a reflection. Asking one board is enough, since SetEpisode gives
    // both the same episode.
    if (!enemyBoard.IsSpace()) {
        enemyBoard.RenderReflection(bReflections);
        ownBoard.RenderReflection(bReflections);
    }
    if (!bReflections)
        Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, FALSE));
    // A second pass over the same list takes what the first left out: transparent static objects
    // and the star sky. With reflections off, both are drawn without blending.
    for (CSceneObject* o : objects) {
        if (auto* st = dynamic_cast<CStaticObject*>(o); st && st->transparent && drawn(st)) {
            o->Render();
        } else if (auto* sky = dynamic_cast<CStarSky*>(o)) {
            sky->reflections = bReflections;
            o->Render();
        }
    }
    // Needed because blending was switched off above when there are no reflections, and the boards
    // rely on it.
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
    // The font draws its queue later in the application's pass, which skips
    // it while the menu is pending: nothing is queued then.
    if (iGameState == kReplay && pApplication && pApplication->pFont && !pApplication->bMenuPending) {
        fReplayPhase += Device.fFrameTime * 5.0f;
        // The absolute sine gives 0 to 255, moved into the top byte as alpha. A phase of 0 makes
        // the letter invisible and a quarter turn makes it solid, so it fades in and out.
        const DWORD alpha = static_cast<DWORD>(std::fabs(std::sin(fReplayPhase)) * 255.0f) << 24;
        CEngineFont& font = *pApplication->pFont;
        font.fSize = 0.12f;
        font.dwColor = alpha;
        // The colour holds nothing but alpha here, so this is a black shadow, shifted by 0.012
        // each way. It is queued first so that the coloured letter lies over it.
        font.OutText(0.762f, -0.738f, "%s", "R");
        font.dwColor = alpha | 0x50FF00;
        font.OutText(0.75f, -0.75f, "%s", "R");
    }
}

void CObjectManager::OnFleetLayoutSent(CBoard& board)
{
    // The fly camera starts its path again from the first point.
    CCameraManager* cameras = Cameras();
    auto* fly = cameras ? dynamic_cast<CCameraFly*>(cameras->Active()) : nullptr;
    // A camera still on its first point needs no restart, and one without points has no path to
    // begin.
    if (fly && fly->points.count > 0 && fly->current != 0) {
        fly->current = 0;
        fly->restart = true;
    }
}

void CObjectManager::ResetFreeCamera()
{
    CCameraManager* cameras = Cameras();
    if (!cameras)
        return;
    cameras->Activate(kCameraFree);
    // Asked for after Activate, so that Reset reaches the free camera and not the one in use
    // before.
    if (CCamera* camera = cameras->Active())
        camera->Reset();
}
