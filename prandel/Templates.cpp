// The library's dialog templates. Controls sit where the skins' pictures
// expect them; the dialogs size themselves from their outline masks.
#include "prandel/Library.h"
#include "prandel/logic/MenuLogic.h"

namespace prandel {

namespace {

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// Owner-drawn, so the dialog paints the face itself and the caption is not drawn by the control.
// The tab stop keeps it reachable from the keyboard.
constexpr DWORD kSkin = kChild | WS_TABSTOP | BS_OWNERDRAW;
constexpr DWORD kPopup = WS_POPUP;

// Full-width rows of 64: four from the top down to 256, then a gap, then Return at 319 and Exit at
// 383, which ends at 447, the dialog's height. The order matches kRing in the menu logic, so
// change both together. Ids are unique only within one dialog: kReturn has the same value as kOk.
const DLGITEMDESC kMainMenuItems[] = {
    {"BUTTON", id::kPlay, kSkin, 0, 0, 315, 64, "Play"},
    {"BUTTON", id::kNetwork, kSkin, 0, 64, 315, 64, "Network"},
    {"BUTTON", id::kAbout, kSkin, 0, 128, 315, 64, "About"},
    {"BUTTON", id::kOptions, kSkin, 0, 192, 315, 64, "Options"},
    {"BUTTON", id::kReturn, kSkin, 0, 319, 315, 64, "Return"},
    {"BUTTON", id::kExit, kSkin, 0, 383, 315, 64, "Exit"},
};

const DLGITEMDESC kAboutItems[] = {
    // Disabled: the links are never chosen (the box takes their clicks).
    {"BUTTON", id::kLink1, kChild | BS_OWNERDRAW | WS_DISABLED, 60, 398, 106, 44, ""},
    {"BUTTON", id::kLink2, kChild | BS_OWNERDRAW | WS_DISABLED, 258, 398, 106, 44, ""},
};

// Each arrow pair encloses its display: the left arrow ends at 295, the bar runs from 297 to 497
// and the right arrow starts at 501. The bars are 200 wide because EffectsBarWidth and
// MusicBarWidth return 0 to 200. They are disabled and have no tab stop, so they only show a value
// and the arrows change it.
const DLGITEMDESC kOptionsItems[] = {
    {"BUTTON", id::kOk, kSkin, 326, 456, 100, 41, "OK"},
    {"BUTTON", id::kCancel, kSkin, 168, 456, 147, 41, "Cancel"},
    {"BUTTON", id::kSoundDown, kSkin, 267, 332, 28, 30, "<"},
    {"BUTTON", id::kSoundUp, kSkin, 501, 332, 28, 30, ">"},
    {"BUTTON", id::kMusicOff, kSkin, 267, 371, 28, 30, "<"},
    {"BUTTON", id::kMusicOn, kSkin, 501, 371, 28, 30, ">"},
    {"BUTTON", id::kPrevMusic, kSkin, 267, 412, 28, 30, "<"},
    {"BUTTON", id::kNextMusic, kSkin, 501, 412, 28, 30, ">"},
    {"BUTTON", id::kSoundBar, kChild | BS_OWNERDRAW | WS_DISABLED, 297, 332, 200, 30, ""},
    {"BUTTON", id::kMusicBar, kChild | BS_OWNERDRAW | WS_DISABLED, 297, 371, 200, 30, ""},
    {"STATIC", id::kMusicTitle, kChild | SS_OWNERDRAW, 297, 416, 200, 19, ""},
    {"BUTTON", id::kFullScreen, kSkin, 215, 124, 41, 41, "Full Screen"},
    {"BUTTON", id::kFunShoot, kSkin, 475, 124, 41, 41, "Fun Shoot"},
    {"BUTTON", id::kLow, kSkin, 374, 176, 75, 30, "Low"},
    {"BUTTON", id::kHigh, kSkin, 451, 176, 75, 30, "High"},
    {"BUTTON", id::k640, kSkin, 231, 218, 95, 30, "640"},
    {"BUTTON", id::k800, kSkin, 331, 218, 95, 30, "800"},
    {"BUTTON", id::k1024, kSkin, 431, 218, 95, 30, "1024"},
    {"BUTTON", id::k11, kSkin, 298, 291, 74, 30, "11"},
    {"BUTTON", id::k22, kSkin, 375, 291, 74, 30, "22"},
    {"BUTTON", id::k44, kSkin, 451, 291, 74, 30, "44"},
};

// The four episodes form a two by two grid with ids 5 to 8, and PlayCommand turns the id back into
// the episode number. kAutoset is 9, directly after them, so a fifth episode would need other ids.
const DLGITEMDESC kPlayItems[] = {
    {"BUTTON", id::kOk, kSkin, 329, 370, 98, 40, "OK"},
    {"BUTTON", id::kCancel, kSkin, 171, 370, 144, 40, "Cancel"},
    {"BUTTON", id::kHuman, kSkin, 318, 125, 101, 29, "Human"},
    {"BUTTON", id::kComputer, kSkin, 426, 125, 101, 29, "Computer"},
    {"BUTTON", id::kEpisode0, kSkin, 247, 200, 140, 25, "Age of Sail"},
    {"BUTTON", id::kEpisode0 + 1, kSkin, 390, 200, 140, 25, "Fantasy World"},
    {"BUTTON", id::kEpisode0 + 2, kSkin, 247, 226, 140, 25, "Super Nova"},
    {"BUTTON", id::kEpisode0 + 3, kSkin, 390, 226, 140, 25, "Space Battle"},
    {"BUTTON", id::kAutoset, kSkin, 492, 287, 39, 39, "Autoset Mode"},
};

// The left column holds Local and Host, the right one Internet and Join; each row is one either-or
// choice. ES_AUTOHSCROLL lets the typed text run past the 218 wide edit.
const DLGITEMDESC kNetworkItems[] = {
    {"BUTTON", id::kOk, kSkin, 329, 370, 98, 40, "OK"},
    {"BUTTON", id::kCancel, kSkin, 172, 370, 144, 40, "Cancel"},
    {"BUTTON", id::kLocal, kSkin, 164, 179, 38, 38, "Local network"},
    {"BUTTON", id::kInternet, kSkin, 500, 179, 38, 38, "Internet"},
    {"BUTTON", id::kJoin, kSkin, 500, 313, 38, 38, "Join"},
    {"BUTTON", id::kHost, kSkin, 164, 313, 38, 38, "Host"},
    {"EDIT", id::kNameEdit, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 302, 119, 218, 14, ""},
    {"EDIT", id::kAddressEdit, kChild | WS_TABSTOP | ES_AUTOHSCROLL, 302, 251, 218, 14, ""},
};

// LBS_SORT places lines by their text, so a line's index need not match the order in which
// sessions were added. LBS_NOTIFY sends selection changes and double clicks to the dialog.
const DLGITEMDESC kSessionListItems[] = {
    {"BUTTON", id::kOk, kSkin, 264, 523, 98, 40, "OK"},
    {"BUTTON", id::kCancel, kSkin, 106, 523, 144, 40, "Cancel"},
    {"LISTBOX", id::kSessionList, kChild | WS_TABSTOP | WS_VSCROLL | LBS_SORT | LBS_NOTIFY, 59, 86, 354, 413, ""},
};

// The text is an ordinary static, not owner-drawn, so it uses the dialog's font; SS_CENTER also
// wraps long lines within the 424 width.
const DLGITEMDESC kMessageBoxItems[] = {
    {"BUTTON", id::kOk, kSkin, 244, 242, 98, 40, "OK"},
    {"STATIC", id::kMessageText, kChild | SS_CENTER, 82, 114, 424, 90, ""},
};

// Takes the size from the array type, so an added item is counted without further edits, and
// passing a pointer does not compile.
template <std::size_t N>
constexpr int Count(const DLGITEMDESC (&)[N])
{
    return static_cast<int>(N);
}

// The default face of the setups is a small sans; the message box asks for
// its own 12-point one.
const DLGDESC kDialogs[] = {
    {kMainMenu, kPopup, 0, 315, 447, nullptr, 0, kMainMenuItems, Count(kMainMenuItems)},
    {kAbout, kPopup, 0, 424, 470, nullptr, 0, kAboutItems, Count(kAboutItems)},
    {kOptions, kPopup, 0, 600, 540, nullptr, 0, kOptionsItems, Count(kOptionsItems)},
    {kPlay, kPopup, 0, 600, 440, nullptr, 0, kPlayItems, Count(kPlayItems)},
    {kNetwork, kPopup, 0, 600, 440, "Liberation Sans", 8, kNetworkItems, Count(kNetworkItems)},
    {kSessionList, kPopup, 0, 472, 590, "Liberation Sans", 9, kSessionListItems, Count(kSessionListItems)},
    {kMessageBox, kPopup | DS_SETFONT, 0, 588, 320, "Liberation Sans", 12, kMessageBoxItems, Count(kMessageBoxItems)},
};

} // namespace

// The table and the item arrays it points to have static storage, so their addresses stay valid
// after this call returns.
void RegisterDialogs(HINSTANCE module)
{
    SetModuleDialogs(module, kDialogs, static_cast<int>(sizeof kDialogs / sizeof kDialogs[0]));
}

} // namespace prandel
