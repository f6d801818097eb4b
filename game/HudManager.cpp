/*
 * Creates and owns the HUD's widgets, draws them each frame and routes mouse input to them. Render
 * saves a table of device states, draws the labels and the palette, forces the table's values for
 * the buttons, status message and font, then restores what it saved. The application state decides
 * whether the palette, the camera buttons and the fleet buttons see a press; releases go to the
 * main menu alone. The widget pointers are used unchecked, so they must all be built first, as the
 * constructor does.
 */
#include "game/HudManager.h"

#include "engine/Config.h"
#include "engine/Device.h"
#include "engine/EngineFont.h"
#include "game/Application.h"
#include "game/FleetCounters.h"
#include "game/HudCameraGroup.h"
#include "game/HudStatusStatic.h"
#include "game/HudText.h"
#include "game/HudTextStatic.h"
#include "game/ShipPalette.h"
#include "game/ObjectManager.h"

#include <cstdio>
#include <iterator>

CHudManager* pHud = nullptr;

namespace {

void Check(HRESULT hr)
{
    if (FAILED(hr))
        EngineError(hr);
}

// No application counts as inactive: Render then skips the ship counts, while presses still go to
// the camera, menu and fleet buttons.
int AppState()
{
    return pApplication ? pApplication->GetState() : gsInactive;
}

template <typename T>
void Delete(T*& widget)
{
    delete widget;
    widget = nullptr;
}

// Writes one side's total into its label and draws it. The buffer fits any 32-bit int, whose
// longest form takes 11 characters and a terminator.
void ShowCount(CHudText* label, const int (&counts)[kMaxShipSize])
{
    char text[16];
    std::snprintf(text, sizeof text, "%d", FleetCounters::Total(counts));
    label->SetText(text, CHudText::kDefaultSize, 0xFFFFFFFF, true);
    label->Draw();
}

} // namespace

CHudManager::CHudManager()
{
    CConfig config("data\\menu.ltx", 0, 0);
    Build(&config);
}

CHudManager::~CHudManager()
{
    Delete(menu_cameras);
    Delete(menu_main);
    Delete(menu_status);
    Delete(menu_bottom1);
    Delete(menu_bottom2);
    Delete(menu_top);
    Delete(menu_own_ships);
    Delete(menu_enemy_ships);
    Delete(ship_palette);
    Delete(show_own_ships);
    Delete(show_enemy_ships);
    Delete(menu_own_name);
    Delete(menu_party_name);
}

// Overwrites the pointers without deleting what they held, so it is meant to run once per manager.
void CHudManager::Build(CConfig* config)
{
    menu_cameras = new CHudCameraGroup(config, "menu_cameras");
    menu_cameras->Show(kShowTime);
    menu_main = new CHudButtonGroup(config, "menu_main");
    menu_main->Show(kShowTime);
    menu_status = new CHudStatusStatic(*config, "menu_status");
    menu_bottom1 = new CHudTextStatic(*config, "menu_bottom1");
    menu_bottom1->Show(kShowTime);
    menu_bottom2 = new CHudTextStatic(*config, "menu_bottom2");
    menu_bottom2->Show(kShowTime);
    menu_top = new CHudText(config, "menu_top");
    menu_top->Show(kShowTime);
    menu_own_ships = new CHudText(config, "menu_own_ships");
    menu_own_ships->Show(kShowTime);
    menu_enemy_ships = new CHudText(config, "menu_enemy_ships");
    menu_enemy_ships->Show(kShowTime);
    ship_palette = new CShipPalette(*config, "ship_palette");
    // The two fleet groups are neither shown here nor drawn by Render. They serve as press areas,
    // which works because hit tests do not look at the show state.
    show_own_ships = new CHudButtonGroup(config, "show_own_ships");
    show_enemy_ships = new CHudButtonGroup(config, "show_enemy_ships");
    menu_own_name = new CHudText(config, "menu_own_name");
    menu_own_name->Show(kShowTime);
    menu_party_name = new CHudText(config, "menu_party_name");
    menu_party_name->Show(kShowTime);
}

namespace {

// A texture-stage-0 state or a render state, and what the HUD's pictures and
// text want of it.
struct HudState {
    // Picks the pair of device calls used for the entry, and with it the enum that type is cast
    // to.
    bool stage;
    DWORD type;
    DWORD value;
};

// The first six as the HUD has always set them; the font's glyphs also need
// blending and their colour, whatever the scene left.
constexpr HudState kHudStates[] = {
    {true, D3DTSS_ALPHAARG1, D3DTA_TEXTURE},
    {true, D3DTSS_ALPHAARG2, D3DTA_DIFFUSE},
    {true, D3DTSS_ALPHAOP, D3DTOP_MODULATE},
    {false, D3DRENDERSTATE_LIGHTING, FALSE},
    {false, D3DRENDERSTATE_ZWRITEENABLE, FALSE},
    {false, D3DRENDERSTATE_ZENABLE, FALSE},
    {false, D3DRENDERSTATE_ALPHABLENDENABLE, TRUE},
    {false, D3DRENDERSTATE_SRCBLEND, D3DBLEND_SRCALPHA},
    {false, D3DRENDERSTATE_DESTBLEND, D3DBLEND_INVSRCALPHA},
    {true, D3DTSS_COLORARG1, D3DTA_TEXTURE},
    {true, D3DTSS_COLORARG2, D3DTA_DIFFUSE},
    {true, D3DTSS_COLOROP, D3DTOP_MODULATE},
};
// Taken from the table, so the array of saved values in Render grows with it.
constexpr int kHudStateCount = static_cast<int>(std::size(kHudStates));

DWORD GetHudState(IDirect3DDevice7* d3d, const HudState& s)
{
    DWORD value = 0;
    Check(s.stage ? d3d->GetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s.type), &value)
                  : d3d->GetRenderState(static_cast<D3DRENDERSTATETYPE>(s.type), &value));
    return value;
}

void SetHudState(IDirect3DDevice7* d3d, const HudState& s, DWORD value)
{
    Check(s.stage ? d3d->SetTextureStageState(0, static_cast<D3DTEXTURESTAGESTATETYPE>(s.type), value)
                  : d3d->SetRenderState(static_cast<D3DRENDERSTATETYPE>(s.type), value));
}

} // namespace

void CHudManager::Render()
{
    IDirect3DDevice7* d3d = pD3DDevice;
    // Read before the first draw, so the restore at the end also undoes changes the widgets make
    // to these states.
    DWORD saved[kHudStateCount] = {};
    if (d3d)
        for (int i = 0; i < kHudStateCount; ++i)
            saved[i] = GetHudState(d3d, kHudStates[i]);

    menu_top->Draw();
    // The counts come from the object manager; without one, or in the inactive state, the two
    // labels are not drawn at all.
    if (AppState() != gsInactive && pObjectManager) {
        const FleetCounters& counters = pObjectManager->Counters();
        ShowCount(menu_own_ships, counters.ownAfloat);
        ShowCount(menu_enemy_ships, counters.enemyAfloat);
    }
    menu_own_name->Draw();
    menu_party_name->Draw();
    ship_palette->Update();

    // Applied only at this point: the draws above run before the table is in force, and those
    // below rely on it.
    if (d3d)
        for (const HudState& s : kHudStates)
            SetHudState(d3d, s, s.value);
    menu_cameras->Draw();
    menu_main->Draw();
    // The won or lost game's message is drawn, so its time runs out.
    menu_status->Update();
    if (CEngineFont* font = HudFont())
        font->OnRender();
    // Back in the order they were saved.
    if (d3d)
        for (int i = 0; i < kHudStateCount; ++i)
            SetHudState(d3d, kHudStates[i], saved[i]);
}

void CHudManager::OnMouseMove(float x, float y)
{
    menu_cameras->Hover(x, y);
    menu_main->Hover(x, y);
    ship_palette->Hover(x, y);
}

bool CHudManager::OnMousePress(int button, float x, float y)
{
    const int state = AppState();
    bool handled = false;
    // In placement the palette gets the press and the camera buttons do not; in the other states
    // it is the reverse. The main menu is asked in both cases, even after a press was taken.
    if (state == gsPlacement)
        handled = ship_palette->Click(button, x, y) > 0;
    else
        handled = menu_cameras->MouseDown(button, x, y) >= 0;
    if (menu_main->MouseDown(button, x, y) >= 0)
        handled = true;
    // With a demo present, a press nobody took leaves here, before the fleet buttons and the
    // refresh of the looks; one already taken carries on.
    if (pApplication && pApplication->pDemo && !handled)
        return false;
    if (state != gsReplay && state != gsPlacement) {
        // 0 stands for neither group, 1 for own and 2 for enemy, so fleet == 1 below doubles as
        // the own-side flag.
        int fleet = 0;
        if (show_own_ships->MouseDown(button, x, y) >= 0)
            fleet = 1;
        else if (show_enemy_ships->MouseDown(button, x, y) >= 0)
            fleet = 2;
        if (fleet != 0) {
            // A second press on the side it shows closes it.
            if (ship_palette->bVisible && ship_palette->bOwnFleet == (fleet == 1))
                ship_palette->HideList();
            else
                ShowFleet(fleet == 1);
            handled = true;
        }
    }
    // Refreshes the looks without waiting for a move. A main menu button just pressed keeps its
    // pressed look, because bPressHeld is already set.
    OnMouseMove(x, y);
    return handled;
}

bool CHudManager::OnMouseRelease(int button, float x, float y)
{
    // The result is the button's place in the menu_main list: 0 only raises a flag on the
    // application, 1 calls for help directly. A release on a later button, or -1, is reported as
    // unused.
    switch (menu_main->MouseUp(button, x, y)) {
    case 0:
        if (pApplication)
            pApplication->bMenuPending = true;
        return true;
    case 1:
        if (pApplication)
            pApplication->ShowHelp();
        return true;
    default:
        return false;
    }
}

void CHudManager::ShowFleet(bool own)
{
    // The caption names the side as its label does (19 characters at most).
    constexpr int kLength = CApplication::kNameSize - 1;
    // The precision limits how many characters are copied, so a 25-character label gives its first
    // 19.
    std::snprintf(szOpponentName, sizeof szOpponentName, "%.*s", kLength, menu_party_name->szText);
    std::snprintf(szOwnName, sizeof szOwnName, "%.*s", kLength, menu_own_name->szText);
    ship_palette->SetMode(own, true);
    ship_palette->ShowList();
}

void CHudManager::ShowStatus()
{
    // Only sets the text; it appears when Render next draws menu_top.
    menu_top->SetText(pApplication ? pApplication->psStatus : "", CHudText::kDefaultSize, 0xFFFFFFFF, true);
}
