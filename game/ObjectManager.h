// CObjectManager: the game's scene: both boards, the ships of the fleets, the
// fleet counters, the cell effects' templates, the screen bullet holes. It rebuilds the scene when the game
// state changes and answers fleet queries. Created by the application's loader.
#pragma once

#include <functional>

#include "engine/DynArray.h"
#include "engine/Registrator.h"
#include "game/Board.h"
#include "game/CursorPick.h"
#include "game/BoardPresenter.h"
#include "game/FleetCounters.h"
#include "game/ProgramSettings.h"
#include "scene/EffectTemplates.h"

// One bullet hole on the screen glass.
struct BulletHole {
    struct Vertex {
        float x, y, z, rhw;
        unsigned diffuse, specular;
        float u, v;
    };
    float halfSize = 0.0f; // fraction of the screen width
    float angle = 0.0f;
    float centreX = 0.0f; // fractions of the screen width and height
    float centreY = 0.0f;
    Vertex vertices[4] = {};
    int texture = 0;

    // The turned square in screen pixels, as one triangle strip.
    void Build(float screenW, float screenH);
};

class CCameraManager;
class CConfig;
class CEngineFont;
class CSceneObject;

class CObjectManager : public CBoardPresenter,
                       public CFrameListener,
                       public CDeviceCreateListener,
                       public CDeviceDestroyListener {
public:
    static constexpr int kMaxBulletHoles = 3;
    // Game states it reacts to, numbered as the application's.
    enum { kInactive = 1, kPlacement = 2, kWaitOpponent = 3, kReplay = 11 };
    // Camera styles it activates.
    static constexpr int kCameraFixed = 0;
    static constexpr int kCameraFree = 2;

    CObjectManager();
    ~CObjectManager() override;
    CObjectManager(const CObjectManager&) = delete;
    CObjectManager& operator=(const CObjectManager&) = delete;

    CBoard& OwnBoard() { return ownBoard; }
    CBoard& EnemyBoard() { return enemyBoard; }
    FleetCounters& Counters() { return counters; }
    // The looks of the cell effects, from "data\effects.ltx".
    SEffectTemplates& EffectTemplates() { return effects; }
    bool HasEffectTemplates() const { return bEffectsLoaded; }
    // Reads the templates and hands them to both boards.
    void LoadEffectTemplates(CConfig& config);

    // The episode's object list: one object section per line. The first load
    // builds every object; a later one replaces the scenery and swaps each
    // ship's model for the new episode's, keeping where it lies and its game.
    void LoadObjects(CConfig* config, const char* section);
    // Case-insensitive lookup by name; the draw order stays as it is.
    CSceneObject* FindObject(const char* name) const;
    void RemoveScenery();
    int ObjectCount() const { return objects.count; }
    CSceneObject* ObjectAt(int i) const { return objects[i]; }

    // Takes ownership of a ship of the fleets without a model.
    CBoardShip* AdoptShip(CBoardShip* ship);
    // Case-insensitive lookup by name.
    CBoardShip* FindShip(const char* name) const;
    int ShipCount() const { return ships.count; }
    CBoardShip* ShipAt(int i) const { return ships[i]; }

    void SetEpisode(int episode);
    // Every object's update; the ship models follow their records first.
    void OnFrame() override;
    void OnGameStateChanged(int state);

    CBoardShip* GetRandomOwnLiveShip() const;
    CBoardShip* GetRandomEnemyLiveShip() const;

    void AddBulletHole();
    void ClearBulletHoles() { bulletHoles.count = 0; }
    int BulletHoleCount() const { return bulletHoles.count; }
    const BulletHole& BulletHoleAt(int i) const { return bulletHoles[i]; }
    // Textures the holes are drawn with, as the device brings them.
    int BulletTextureCount() const { return bulletTextures.count; }
    void SetScreenSize(float w, float h);
    void RenderBulletHoles();

    // The bullet pictures data\maps\bullets\bullet1.jpg, bullet2.jpg, ...
    // as far as they are numbered without a gap.
    void OnDeviceCreate() override;
    void OnDeviceDestroy() override;

    // The scene pass: the water reflection in sea episodes, both boards far
    // one first, the ship being placed, the bullet holes, and during the
    // replay a pulsing "R" in the application's font.
    void Render();
    // Which board is nearer the camera: the board plane applied to it.
    static float BoardSide(float cameraX);

    // Picking and placement. The cursor and the view are the device's.
    PickResult PickCell(Cell& cell, WorldPoint* point);
    int GetSelectedSizeIndex() const;
    bool SelectShip(int sizeIndex);
    void UpdatePlacementPreview();
    void PlaceSelectedShip();
    void AutoPlaceFleet();
    // How placement moves the game on; without one, the application's SetState.
    void SetStateChanger(std::function<void(int)> changer) { changeState = std::move(changer); }

    CBoardShip* pSelectedShip = nullptr;
    bool bPlaceAlongY = false;
    int iFixedCameraView = 0;

    // Shots bring their own sounds: the program's copy of the setting itself,
    // so a change in the menu reaches the boards at once.
    bool& bFunShoot = g_program.bFunShoot;
    // The program's copy of the water reflections. The automatic placement is
    // the program's flag.
    bool bReflections = true;
    // The cameras (not owned); while none are given, the application's.
    CCameraManager* pCameras = nullptr;
    CCameraManager* Cameras() const;

    // The free camera, back at its start.
    void ResetFreeCamera();

    // The firing sound at full volume, unless the shots bring their own.
    void PlayShootSound();

    // Board presentation.
    void OnShipPlaced(CBoard& board, CBoardShip& ship) override;
    void OnHit(CBoard& board, int x, int y) override;
    void OnMiss(CBoard& board, int x, int y) override;
    void OnShoot(CBoard& board, int x, int y, bool enemy) override;
    void OnShipDestroyed(CBoard& board, int size, int x, int y) override;
    void OnFleetLayoutSent(CBoard& board) override;

private:
    // The screen the holes are laid out on is the device's, once it has one.
    void TakeDeviceSize();
    void FleetPlaced();
    CBoardShip* RandomLiveShip(const CBoard& board, const int (&afloat)[kMaxShipSize]) const;

    void SortByPriority();
    void Take(CSceneObject* object);

    COwningArray<CSceneObject> objects;
    COwningArray<CBoardShip> ships;
    CBoard ownBoard{kOwnBoardX, kBoardZ};
    CBoard enemyBoard{kEnemyBoardX, kBoardZ};
    FleetCounters counters;
    SEffectTemplates effects;
    bool bEffectsLoaded = false;
    CDynArray<BulletHole> bulletHoles;
    CDynArray<int> bulletTextures;
    float fScreenW = 1024.0f;
    float fScreenH = 768.0f;
    std::function<void(int)> changeState;
    // The game state last told by OnGameStateChanged.
    int iGameState = 0;
    // The pulse of the replay's "R", kept from frame to frame.
    float fReplayPhase = 0.0f;
    CEngineFont* captionFont = nullptr;
};

// The game's one object manager, set by the application's loader.
extern CObjectManager* pObjectManager;
// The font of the ship palette's caption, made by the object manager.
extern CEngineFont* pCaptionFont;
