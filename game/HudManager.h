// CHudManager: the heads-up display. It builds every widget once from
// "data\menu.ltx" and owns them, draws them from the application's render
// pass, and sees mouse moves, presses and releases before the application:
// a press it takes never reaches the corner controls or the boards.
#pragma once

class CConfig;
class CHudButtonGroup;
class CHudCameraGroup;
class CHudStatusStatic;
class CHudText;
class CHudTextStatic;
class CShipPalette;

class CHudManager {
public:
    static constexpr float kShowTime = 0.3f;

    CHudManager();
    virtual ~CHudManager();
    CHudManager(const CHudManager&) = delete;
    CHudManager& operator=(const CHudManager&) = delete;

    void Build(CConfig* config);
    // Called inside the scene, once per frame.
    void Render();
    // Normalised positions (-1..1, y down); button 0 is the left one.
    void OnMouseMove(float x, float y);
    // True when the HUD used the press or release.
    bool OnMousePress(int button, float x, float y);
    bool OnMouseRelease(int button, float x, float y);
    // The application's status text onto the status line.
    void ShowStatus();
    // The palette on one side's fleet, view only, under the names of the labels.
    void ShowFleet(bool own);

    // The widgets, named after their sections.
    CHudCameraGroup* menu_cameras = nullptr;
    CHudButtonGroup* menu_main = nullptr;
    CHudStatusStatic* menu_status = nullptr;
    CHudTextStatic* menu_bottom1 = nullptr;
    CHudTextStatic* menu_bottom2 = nullptr;
    CHudText* menu_top = nullptr;
    CHudText* menu_own_ships = nullptr;
    CHudText* menu_enemy_ships = nullptr;
    CShipPalette* ship_palette = nullptr;
    CHudButtonGroup* show_own_ships = nullptr;
    CHudButtonGroup* show_enemy_ships = nullptr;
    CHudText* menu_own_name = nullptr;
    CHudText* menu_party_name = nullptr;
};

extern CHudManager* pHud;
