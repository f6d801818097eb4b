/*
 * Shows one fleet as ten slots, from four-cell ships to single ones, and lets the player pick a
 * ship when not in view-only mode. The constructor builds the previews and slot rectangles, and
 * SetMode then chooses the fleet, loads the models and calls Refresh to set the slot looks. Those
 * looks (eLook) are the shared state: Refresh sets them from the counters, Hover, Click,
 * CancelSelection and MarkPlaced change them, and PlacePreview reads them to turn or fade a model.
 * Each frame Update places all previews by the current camera before drawing them, with the
 * caption last.
 */
#include "game/ShipPalette.h"

#include "engine/Device.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "game/Application.h"
#include "game/HudManager.h"
#include "game/ObjectManager.h"
#include "scene/CameraManager.h"
#include "scene/SceneObject.h"

#include <platform/system.h>

#include <cmath>
#include <cstdio>

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kPi = 3.1415927f;
constexpr int kPalettePriority = 0x22222222;

// The own fleet's ship objects whose models the slots show.
constexpr const char* kSlotObjects[CShipPalette::kSlots] = {"ship41", "ship31", "ship32", "ship21", "ship22",
                                                            "ship23", "ship11", "ship12", "ship13", "ship14"};

// Passes only failure codes to EngineError; success codes other than zero go through silently.
void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

// Gives a + b * s, a step of length s when b is a unit vector.
D3DVECTOR Add(const D3DVECTOR& a, const D3DVECTOR& b, float s)
{
    return {a.x + b.x * s, a.y + b.y * s, a.z + b.z * s};
}

} // namespace

// Slots run from the largest ship to the smallest, so this table must agree with SizeSlots and
// with the order of kSlotObjects.
int CShipPalette::SlotSize(int slot)
{
    static constexpr int kSizes[kSlots] = {4, 3, 3, 2, 2, 2, 1, 1, 1, 1};
    return slot >= 0 && slot < kSlots ? kSizes[slot] : 0;
}

// Leaves first and last untouched when it returns false. There is one ship of size 4, two of size
// 3, three of size 2 and four of size 1, so a size has 5 - size slots: size 2 gives first 3 and
// last 3 + (4 - 2) = 5.
bool CShipPalette::SizeSlots(int size, int& first, int& last)
{
    if (size < 1 || size > 4)
        return false;
    static constexpr int kFirst[4] = {6, 3, 1, 0};
    first = kFirst[size - 1];
    last = first + (4 - size);
    return true;
}

CShipPalette::CShipPalette(CConfig& config, const char* section) : CHudStaticList(config, section)
{
    // A wrong count is only logged. The loops below and in the other methods either walk the
    // buttons themselves or test Button(i) for null.
    if (buttons.count != kSlots)
        LogPrintf("! %s lists %d slots, not %d", section, buttons.count, kSlots);
    if (pCaptionFont)
        pCaptionFont->fSize = kCaptionSize;
    char list[kConfigValueSize] = {};
    if (config.GetString(section, "statics", list)) {
        const int n = GetListCount(list);
        for (int i = 0; i < n; ++i) {
            char item[kConfigValueSize];
            const char* name = GetListItem(item, list, i, "");
            if (!*name)
                continue;
            CHudStatic* s = new CHudStatic;
            s->Load(config, name);
            statics.Append(s);
        }
    }
    char names[kConfigValueSize] = {};
    config.GetString(section, "buttons", names);
    for (int i = 0; i < kSlots; ++i) {
        pPreviews[i] = new CSceneObject;
        // A random start between 0 and a full turn keeps the ships from turning in step.
        fAngle[i] = static_cast<float>(Rand()) * kTwoPi / static_cast<float>(kRandMax);
        char item[kConfigValueSize];
        const char* name = GetListItem(item, names, i, "");
        // A slot with no name in the list, or a button section without "range", gets the default
        // distance.
        fRange[i] = *name ? config.GetFloat(name, "range", kDefaultRange) : kDefaultRange;
    }
    for (CHudColorButton* b : buttons)
        if (b)
            b->Show(kShowTime);
    for (CHudStatic* s : statics)
        s->Show(kShowTime);
    Device.CreateList.Add(this, kPalettePriority);
    // Called directly so that the slot rectangles match the current screen at once, without
    // waiting for the next device creation.
    OnDeviceCreate();
}

CShipPalette::~CShipPalette()
{
    // Leaves the list before anything is freed, so that no device callback reaches a
    // half-destroyed palette.
    Device.CreateList.Remove(this);
    for (CSceneObject*& p : pPreviews) {
        delete p;
        p = nullptr;
    }
}

void CShipPalette::OnDeviceCreate()
{
    // Button corners run from -1 to 1 across the screen and are turned into pixels here: on a
    // screen 800 wide, fX0 = -0.5 gives 800 * 0.5 / 2 = 200. The results depend on the screen
    // size, so they are worked out again for each new device.
    const float w = static_cast<float>(Device.iWidth), h = static_cast<float>(Device.iHeight);
    for (int i = 0; i < kSlots; ++i) {
        const CHudColorButton* b = Button(i);
        if (!b) {
            rcSlot[i] = {};
            continue;
        }
        RECT& r = rcSlot[i];
        r.left = static_cast<LONG>(w * (b->fX0 + 1.0f) / 2.0f);
        r.top = static_cast<LONG>(h * (b->fY0 + 1.0f) / 2.0f);
        r.right = static_cast<LONG>(w * (b->fX1 + 1.0f) / 2.0f);
        r.bottom = static_cast<LONG>(h * (b->fY1 + 1.0f) / 2.0f);
        iCentreX[i] = static_cast<int>((r.left + r.right) / 2);
        iCentreY[i] = static_cast<int>((r.top + r.bottom) / 2);
    }
}

// Must run before the previews have models to show, and again to switch fleets. Both fleets are
// shown with the own fleet's models; only the counters, the caption and its colour (green for own,
// red for enemy) differ.
void CShipPalette::SetMode(bool ownFleet, bool viewOnly)
{
    bOwnFleet = ownFleet;
    bChoosing = false;
    bViewOnly = viewOnly;
    if (pCaptionFont)
        pCaptionFont->dwColor = ownFleet ? 0xFF00FF00 : 0xFFFF0000;
    for (int i = 0; i < kSlots; ++i) {
        CSceneObject* preview = pPreviews[i];
        const CSceneObject* ship = pObjectManager ? pObjectManager->FindObject(kSlotObjects[i]) : nullptr;
        if (!ship) {
            // An episode without this ship shows an empty slot.
            LogPrintf("! Ship palette: no object %s", kSlotObjects[i]);
            preview->visible = false;
            continue;
        }
        std::snprintf(preview->visualName, sizeof preview->visualName, "%s", ship->visualName);
        // The old visual is let go before the new one is created, because visualName has just
        // changed.
        preview->OnDeviceDestroy();
        preview->OnDeviceCreate();
        preview->visible = true;
    }
    Refresh();
}

void CShipPalette::Refresh()
{
    // Everything starts absent, so without an object manager the whole palette stays faded.
    for (CHudColorButton* b : buttons)
        if (b)
            b->eLook = bsAbsent;
    if (!pObjectManager)
        return;
    const FleetCounters& c = pObjectManager->Counters();
    for (int size = 4; size >= 1; --size) {
        int first = 0, last = 0;
        SizeSlots(size, first, last);
        // Counters are indexed by size - 1. With two single ships afloat, slots 6 and 7 become
        // normal while 8 and 9 stay absent.
        const int n = bOwnFleet ? c.ownAfloat[size - 1] : c.enemyAfloat[size - 1];
        // Counters past the slots of a size light none of the next size's.
        for (int i = 0; i < n && first + i <= last; ++i)
            if (CHudColorButton* b = Button(first + i))
                b->eLook = bsNormal;
    }
}

void CShipPalette::Hover(float x, float y)
{
    if (bViewOnly || bChoosing)
        return;
    for (CHudColorButton* b : buttons) {
        if (!b)
            continue;
        // The old highlight is dropped before the hit test, so a slot stays lit only while the
        // pointer is on it. Absent and pressed slots match neither test and keep their look.
        if (b->eLook == bsLit)
            b->eLook = bsNormal;
        if (b->eLook == bsNormal && b->HitTest(x, y))
            b->eLook = bsLit;
    }
}

int CShipPalette::Click(int button, float x, float y)
{
    // In view-only mode a press of any button, anywhere, closes the list.
    if (bViewOnly) {
        HideList();
        return 0;
    }
    // Once a ship is chosen, further presses are ignored until CancelSelection, MarkPlaced or
    // SetMode clears bChoosing.
    if (bChoosing || button != 0)
        return 0;
    for (int i = 0; i < buttons.count && i < kSlots; ++i) {
        CHudColorButton* b = buttons[i];
        if (!b || !b->HitTest(x, y) || b->eLook == bsAbsent)
            continue;
        bChoosing = true;
        b->eLook = bsPressed;
        const int size = SlotSize(i);
        iChosen = i;
        // SelectShip takes a zero-based size, while the caller gets the size itself, since 0
        // already means that nothing was chosen.
        if (pObjectManager)
            pObjectManager->SelectShip(size - 1);
        char line[64];
        std::snprintf(line, sizeof line, "  button %d pressed, ship id - %d\n", i, size);
        OutputDebugString(line);
        return size;
    }
    return 0;
}

// Gives the chosen slot back as available; does nothing when no slot has been chosen.
void CShipPalette::CancelSelection()
{
    if (iChosen == -1)
        return;
    bChoosing = false;
    if (CHudColorButton* b = Button(iChosen))
        b->eLook = bsNormal;
    iChosen = -1;
}

// Finds the slot by its pressed look and uses it up, so it cannot be picked again until Refresh
// lights it.
void CShipPalette::MarkPlaced()
{
    bChoosing = false;
    for (CHudColorButton* b : buttons)
        if (b && b->eLook == bsPressed)
            b->eLook = bsAbsent;
}

// Sends a ray from the camera through the slot's centre pixel and puts the model's middle on it,
// fRange away. The model therefore stays behind its slot however the camera moves, provided this
// runs anew each frame.
void CShipPalette::PlacePreview(int slot, const D3DVECTOR& p, const D3DVECTOR& d, const D3DVECTOR& u,
                                const D3DXMATRIX& view, const D3DXMATRIX& projection, int w, int h, float dt)
{
    CSceneObject* preview = pPreviews[slot];
    if (!preview || w <= 0 || h <= 0)
        return;
    const D3DVECTOR right = Cross(u, d);
    // Up is rebuilt from two cross products, so it is square to the view direction even when u is
    // not quite. u must not be parallel to d.
    const D3DVECTOR up = Normalized(Cross(d, right));
    const D3DVECTOR forward = Normalized(d);
    // Turns the pixel into -1..1 and divides by the projection scale to get the slope of the ray.
    // On an 800-wide screen a centre at 600 gives 2 * 600 / 800 - 1 = 0.5 before the division. The
    // vertical value is negated because pixel rows grow downwards.
    const float rx = (2.0f * static_cast<float>(iCentreX[slot]) / static_cast<float>(w) - 1.0f) / projection._11;
    const float ry = -(2.0f * static_cast<float>(iCentreY[slot]) / static_cast<float>(h) - 1.0f) / projection._22;
    // Unit length makes fRange a true distance from the camera, equal for slots at the edge and in
    // the middle.
    const D3DVECTOR local = Normalized({rx, ry, 1.0f});
    // The view's rotation turned back: its columns are the camera's axes.
    const D3DVECTOR ray{local.x * view._11 + local.y * view._12 + local.z * view._13,
                        local.x * view._21 + local.y * view._22 + local.z * view._23,
                        local.x * view._31 + local.y * view._32 + local.z * view._33};
    const D3DVECTOR target = Add(p, ray, fRange[slot]);
    const CHudColorButton* b = Button(slot);
    const bool absent = !b || b->eLook == bsAbsent;
    if (absent) {
        fAngle[slot] = kAbsentAngle;
    } else {
        // Half a turn per unit of dt; one subtraction is enough while a single step stays below a
        // full turn.
        fAngle[slot] += kPi * dt;
        if (fAngle[slot] > kTwoPi)
            fAngle[slot] -= kTwoPi;
    }
    preview->direction = forward;
    preview->normal = up;
    preview->RotateAboutAxis(up.x, up.y, up.z, fAngle[slot]);
    // The model's centre is taken after the rotation and subtracted from the target, so the ship
    // turns about its middle rather than its origin. Without a visual the origin itself goes to
    // the target.
    D3DVECTOR centre{0, 0, 0};
    if (preview->firstVisual) {
        const float* c = preview->firstVisual->header.centre;
        centre = preview->LocalToWorldVector(c[0], c[1], c[2]);
    }
    preview->SetPosition(target.x - centre.x, target.y - centre.y, target.z - centre.z);
    D3DMATERIAL7& m = preview->material;
    // These alpha values show as fading only through the blending that RenderPreviews switches on.
    m.diffuse.a = absent ? 0.5f : 1.0f;
    m.ambient.a = absent ? 0.3f : 1.0f;
    m.emissive = {1.0f, 1.0f, 1.0f, 0.0f};
}

void CShipPalette::Update()
{
    if (bMenuSwing || !bVisible)
        return;
    for (CHudColorButton* b : buttons)
        if (b && (b->eLook == bsLit || b->eLook == bsHover))
            b->Update();
    for (CHudStatic* s : statics)
        s->UpdateQuad(!bOwnFleet);
    CCameraManager* cameras = pObjectManager ? pObjectManager->Cameras() : nullptr;
    if (cameras)
        for (int i = 0; i < kSlots; ++i)
            PlacePreview(i, cameras->vPosition, cameras->vDirection, cameras->vNormal, Device.mView,
                         Device.mProjection, Device.iWidth, Device.iHeight, Device.fFrameTime);
    RenderPreviews();
    DrawCaption();
}

void CShipPalette::RenderPreviews()
{
    if (!pD3DDevice)
        return;
    // The four states changed here are saved first and put back at the end, so later drawing finds
    // them as they were.
    DWORD blend = 0, src = 0, dest = 0, alphaOp = 0;
    Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, &blend));
    Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_SRCBLEND, &src));
    Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_DESTBLEND, &dest));
    Check(pD3DDevice->GetTextureStageState(0, D3DTSS_ALPHAOP, &alphaOp));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, TRUE));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, D3DTOP_MODULATE));
    // Only the depth inside the slots is reset to the far value, so the models cover whatever
    // scene was drawn there while the colours around them remain.
    RECT rects[kSlots];
    DWORD n = 0;
    for (int i = 0; i < kSlots; ++i)
        if (Button(i))
            rects[n++] = rcSlot[i];
    // The call is skipped for an empty list, as a count of zero does not tell Clear to do nothing.
    if (n > 0)
        Check(pD3DDevice->Clear(n, rects, D3DCLEAR_ZBUFFER, 0, 1.0f, 0));
    for (CSceneObject* preview : pPreviews)
        if (preview)
            preview->Render();
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ALPHABLENDENABLE, blend));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_SRCBLEND, src));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_DESTBLEND, dest));
    Check(pD3DDevice->SetTextureStageState(0, D3DTSS_ALPHAOP, alphaOp));
}

void CShipPalette::DrawCaption()
{
    CEngineFont* font = pCaptionFont;
    if (!font || !pD3DDevice || Device.iWidth <= 0)
        return;
    DWORD z = 0;
    Check(pD3DDevice->GetRenderState(D3DRENDERSTATE_ZENABLE, &z));
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, FALSE));
    const char* caption = bOwnFleet ? szOwnName : szOpponentName;
    // The screen is 2 units wide, so half the text's width is its pixels divided by the screen's:
    // 200 pixels on 800 start at -0.25 and end at 0.25.
    const float x = -font->GetTextWidth(caption) / static_cast<float>(Device.iWidth);
    const DWORD color = font->dwColor;
    // A black copy, shifted slightly, goes first as a shadow. The font's colour is kept aside
    // because SetMode sets it only when the mode changes.
    font->dwColor = 0xFF000000;
    font->OutText(x + 0.003f, kCaptionY + 0.003f, "%s", caption);
    font->dwColor = color;
    font->OutText(x, kCaptionY, "%s", caption);
    font->OnRender();
    Check(pD3DDevice->SetRenderState(D3DRENDERSTATE_ZENABLE, z));
}

CShipPalette* HudPalette()
{
    return pHud ? pHud->ship_palette : nullptr;
}

// Does nothing while the palette is closed; SetMode refreshes the looks itself when it is called.
void RefreshShownPalette()
{
    CShipPalette* palette = HudPalette();
    if (palette && palette->bVisible)
        palette->Refresh();
}

void HideShownPalette()
{
    CShipPalette* palette = HudPalette();
    if (palette && palette->bVisible)
        palette->HideList();
}
