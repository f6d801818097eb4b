// CShipPalette: one fleet as ten slots, each with the 3D model of its ship
// turning in front of the camera behind the slot, and a caption with the
// fleet owner's name. In placement it is the picker (a press on a slot
// chooses the next ship of that size); outside it shows the own or the enemy
// fleet, view only, sunk ships faded and still. Owned by the HUD manager.
#pragma once

#include "engine/Registrator.h"
#include "game/HudStaticList.h"

#include <platform/d3dx.h>

class CSceneObject;

class CShipPalette : public CHudStaticList, public CDeviceCreateListener {
public:
    static constexpr int kSlots = 10;
    static constexpr float kDefaultRange = 10.0f;
    static constexpr float kCaptionSize = 0.027f;
    static constexpr float kCaptionY = 0.78f;
    static constexpr float kAbsentAngle = 0.7853982f;
    static constexpr float kShowTime = 0.3f;

    CShipPalette(CConfig& config, const char* section);
    ~CShipPalette() override;

    void Update() override;
    // Returns the size of the ship chosen, or 0.
    int Click(int button, float x, float y) override;
    void Hover(float x, float y) override;
    void OnDeviceCreate() override;

    void SetMode(bool ownFleet, bool viewOnly);
    // Slot looks from the fleet counters.
    void Refresh();
    void CancelSelection();
    void MarkPlaced();

    // Ship size of a slot (0 for no slot); first and last slot of a size.
    static int SlotSize(int slot);
    static bool SizeSlots(int size, int& first, int& last);

    // The preview of one slot for a camera at p looking along d with up u,
    // under the given view and projection, on a w x h screen.
    void PlacePreview(int slot, const D3DVECTOR& p, const D3DVECTOR& d, const D3DVECTOR& u, const D3DXMATRIX& view,
                      const D3DXMATRIX& projection, int w, int h, float dt);

    int iChosen = -1;
    CSceneObject* pPreviews[kSlots] = {};
    float fAngle[kSlots] = {};
    float fRange[kSlots] = {};
    int iCentreX[kSlots] = {};
    int iCentreY[kSlots] = {};
    RECT rcSlot[kSlots] = {};
    COwningArray<CHudStatic> statics;
    bool bOwnFleet = true;
    bool bViewOnly = true;
    bool bChoosing = false;

private:
    void RenderPreviews();
    void DrawCaption();
};

// The HUD's palette; null while there is no HUD.
CShipPalette* HudPalette();
// What the game does to the palette while it is open: new counters, or
// closing it when the game ends.
void RefreshShownPalette();
void HideShownPalette();
