// The menu library's state for one load, and the pieces every skinned dialog
// shares: the common frame (outline region, centring, background paint,
// strip drawing) and SkinButtonProc, the procedure of the skinned buttons.
#pragma once

#include "game/MenuParams.h"
#include "prandel/CanvasDC.h"

#include <platform/dialog.h>

#include <memory>

class CBitmapImage;
struct SessionNode;

// The session list's head, filled and freed by the game's exports.
extern SessionNode* g_pSessionInfo;

namespace prandel {

struct Library {
    HINSTANCE instance = nullptr; // this library's module
    HINSTANCE game = nullptr;
    MenuParams* record = nullptr;
    int reserved = 0;
    HCURSOR normalCursor = nullptr;
    HCURSOR handCursor = nullptr;
    bool handFromFile = false;
    HWND activeWindow = nullptr;
    HWND gameWindow = nullptr;
    int screenWidth = 640;
    int screenHeight = 480;
    HBITMAP background = nullptr; // owned by the game
    char message[1024] = {};
    // The network setup's role, read by the play setup: 1 host, 0 join.
    int role = 0;
    // The Button class procedure, remembered by the first dialog that
    // subclasses a button.
    WNDPROC standardButton = nullptr;
    HWND focusedSkinButton = nullptr;
    // The About box's links show the hand cursor (string 36 exists).
    bool linkCursor = false;
    bool link1 = false, link2 = false;
    // What lay behind the main menu's buttons when it opened.
    CCanvasDC buttonCanvases[6];
};

Library& Lib();

// Templates of the library's dialogs, registered when the library loads.
void RegisterDialogs(HINSTANCE module);

// --- the common frame
// Sizes the dialog to the mask, centres it on the game window's client area
// and gives it the mask's outline. The mask is deleted.
void FrameDialog(HWND dialog, CBitmapImage* mask);
// Centres a w x h dialog on a screen rectangle.
void CentreOn(HWND dialog, const RECT& on, int w, int h);
// WM_PAINT: the background picture under the update rectangle.
void PaintFace(HWND dialog, CBitmapImage* face);
// 0, 1 or 2 from the owner-draw state; a focused item becomes the focused
// skin button.
int StripIndex(const DRAWITEMSTRUCT& item);
// The item's strip of a picture with `strips` strips; the chosen mark (user
// data) selects the last strip.
void DrawStrip(const DRAWITEMSTRUCT& item, CBitmapImage* picture, int strips);
bool Chosen(HWND control);
void SetChosen(HWND control, bool chosen);
// Mouse over the dialog's face: the focused skin button looks unfocused.
void ForgetFocusedButton();
// Installs SkinButtonProc (remembering the standard procedure first).
void Skin(HWND button);
LRESULT SkinButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// The messages every skinned dialog answers alike (paint, cursor, mouse over
// the face); FALSE for the others.
INT_PTR CommonMessage(HWND dialog, UINT message, CBitmapImage* face);

// A control drawn from a picture of `strips` strips, skinned or not.
struct PictureControl {
    int id;
    const char* picture;
    int strips;
    bool skin;
};

// The pictures of a dialog's controls, in its table's order, and its face.
template <int N>
struct ControlPictures {
    std::unique_ptr<CBitmapImage> face;
    std::unique_ptr<CBitmapImage> at[N];
    void Load(HWND dialog, const PictureControl (&table)[N]);
    void Draw(const DRAWITEMSTRUCT& item, const PictureControl (&table)[N]) const;
};

// The game's background picture (drawn at entry) from its top left, as far
// as it reaches.
void DrawBackground(HDC dc, int x, int y, int w, int h);

// A string of the game's table (empty when missing).
bool GameString(HINSTANCE module, UINT id, char* buffer, int size);

// --- the dialogs
INT_PTR MainMenuDlgProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR AboutDlgProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR OptionsDlgProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR PlayDlgProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR NetworkDlgProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR SessionListDlgProc(HWND, UINT, WPARAM, LPARAM);
INT_PTR MessageBoxDlgProc(HWND, UINT, WPARAM, LPARAM);

INT_PTR OpenDialog(int templateId, HWND parent, DLGPROC proc);
void OpenWebPage(const char* address);

// Template ids.
constexpr int kMainMenu = 101;
constexpr int kOptions = 103;
constexpr int kPlay = 104;
constexpr int kNetwork = 105;
constexpr int kSessionList = 109;
constexpr int kMessageBox = 110;
constexpr int kAbout = 111;

} // namespace prandel
