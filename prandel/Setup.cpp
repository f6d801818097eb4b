// The play setup, the network setup and the session list.
#include "engine/BitmapImage.h"
#include "prandel/GameImports.h"
#include "prandel/Library.h"
#include "prandel/logic/MenuLogic.h"
#include "skivnetwork/NetMessage.h"

#include <platform/system.h>

#include <cinttypes>
#include <memory>

namespace prandel {

namespace {

// ------------------------------------------------------------ play setup

constexpr PictureControl kPlayControls[] = {
    {id::kOk, "menudata\\play\\ok.jpg", 3, true},
    {id::kCancel, "menudata\\play\\cancel.jpg", 3, true},
    {id::kHuman, "menudata\\play\\human.jpg", 3, true},
    {id::kComputer, "menudata\\play\\computer.jpg", 3, true},
    {id::kEpisode0, "menudata\\play\\sail.jpg", 3, true},
    {id::kEpisode0 + 1, "menudata\\play\\fantasy.jpg", 3, true},
    {id::kEpisode0 + 2, "menudata\\play\\nova.jpg", 3, true},
    {id::kEpisode0 + 3, "menudata\\play\\space.jpg", 3, true},
    {id::kAutoset, "menudata\\play\\autoset.jpg", 2, false},
};

// One opening of the play setup: the choices are made on copy and state, and the record is handed
// to the logic only on OK or Cancel.
struct Play {
    MenuParams copy{};
    PlayState state;
    ControlPictures<9> pictures;
};

void PlayMarks(HWND dialog, const Play& p)
{
    // OK and Cancel are skipped because they stand for actions, not choices, and so never carry a
    // chosen mark.
    for (const PictureControl& c : kPlayControls)
        if (c.id != id::kOk && c.id != id::kCancel)
            SetChosen(GetDlgItem(dialog, c.id), PlayChosen(p.copy, p.state, c.id));
}

// ------------------------------------------------------------ network setup

constexpr PictureControl kNetworkControls[] = {
    {id::kOk, "menudata\\network\\ok.jpg", 3, true},
    {id::kCancel, "menudata\\network\\cancel.jpg", 3, true},
    {id::kLocal, "menudata\\network\\Local.jpg", 2, false},
    {id::kInternet, "menudata\\network\\internet.jpg", 2, false},
    {id::kJoin, "menudata\\network\\join.jpg", 2, false},
    {id::kHost, "menudata\\network\\originate.jpg", 2, false},
};

// Used for both the text background and the brush, so the edit fields show one even colour.
constexpr COLORREF kEditColour = 0xD1D8D1;

// One opening of the network setup. The logic edits working, while untouched keeps the record as
// it was at opening so that Cancel can restore it.
struct Network {
    MenuParams working{};
    MenuParams untouched{};
    NetworkState state;
    ControlPictures<6> pictures;
    HBRUSH editBrush = nullptr;
};

// Brings the dialog in line with the network state after opening and after each choice.
void RunUpdate(HWND dialog, Network& n)
{
    const NetworkUpdate update = UpdateNetwork(n.state, n.working);
    // Returning early avoids a reload of the face and a jump of the focus when nothing changed.
    // WM_INITDIALOG loads no face itself but leaves that to its first call of RunUpdate.
    if (!update.changed)
        return;
    // The assignment frees the previous face. Which picture is loaded depends on whether the
    // address field shows.
    n.pictures.face = std::make_unique<CBitmapImage>(update.addressShown ? "menudata\\network\\normal.jpg"
                                                                         : "menudata\\network\\normal1.jpg");
    InvalidateRect(dialog, nullptr, FALSE);
    for (int control : {id::kLocal, id::kInternet, id::kJoin, id::kHost})
        SetChosen(GetDlgItem(dialog, control), NetworkChosen(n.state, control));
    // PlayDlgProc passes this role to PlayOk, so it must be current before the play setup opens.
    Lib().role = n.state.role;
    HWND address = GetDlgItem(dialog, id::kAddressEdit);
    // The address field is made read-only as well as hidden, so it takes no typing while no
    // address is wanted.
    SendMessage(address, EM_SETREADONLY, update.addressShown ? FALSE : TRUE, 0);
    ShowWindow(address, update.addressShown ? SW_SHOW : SW_HIDE);
    SetFocus(GetDlgItem(dialog, id::kNameEdit));
}

std::string ComputerName()
{
    char name[256] = {};
    // Goes in as the buffer's size, counting the terminating zero. On failure the function returns
    // an empty string.
    DWORD size = sizeof name;
    if (!GetComputerName(name, &size))
        return {};
    return name;
}

// ------------------------------------------------------------ session list

struct SessionList {
    std::unique_ptr<CBitmapImage> face;
    std::unique_ptr<CBitmapImage> ok, cancel;
};

constexpr UINT_PTR kRefreshTimer = 222;

// Rebuilds the list box from the game's session list; the refresh timer calls it.
void Refresh(HWND dialog)
{
    HWND list = GetDlgItem(dialog, id::kSessionList);
    // The old lines go first, because they hold pointers to nodes that the refresh below may
    // replace.
    SendMessage(list, LB_RESETCONTENT, 0, 0);
    Msg(" 1 : &g_pSessionInfo=%p, g_pSessionInfo=%p", static_cast<void*>(&g_pSessionInfo),
        static_cast<void*>(g_pSessionInfo));
    // The game gets the address of the head so that it can change the head itself. The walk must
    // therefore start only after this call.
    if (Imports().RefreshSessions)
        Imports().RefreshSessions(&g_pSessionInfo);
    Msg(" 2 : &g_pSessionInfo=%p, g_pSessionInfo=%p", static_cast<void*>(&g_pSessionInfo),
        static_cast<void*>(g_pSessionInfo));
    for (SessionNode* node = g_pSessionInfo; node; node = node->next) {
        // One byte longer than the node's field, so a name that fills the field without a
        // terminating zero still ends properly.
        char name[sizeof node->name + 1];
        std::memcpy(name, node->name, sizeof node->name);
        name[sizeof node->name] = 0;
        const LRESULT line = SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // A negative result means the line was not added. Otherwise the returned index is used,
        // since a sorted list box may insert the line anywhere. The line keeps the node's address,
        // not a copy, so it is good only while the game keeps that node.
        if (line >= 0)
            SendMessage(list, LB_SETITEMDATA, static_cast<WPARAM>(line), reinterpret_cast<LPARAM>(node));
    }
}

} // namespace

INT_PTR PlayDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Shared by all calls of the procedure, so only one play setup can be open at a time.
    static Play* p = nullptr;
    Library& lib = Lib();
    switch (message) {
    case WM_INITDIALOG:
        p = new Play;
        FrameDialog(dialog, new CBitmapImage("menudata\\play\\alpha.bmp"));
        p->pictures.face = std::make_unique<CBitmapImage>("menudata\\play\\normal.jpg");
        p->copy = *lib.record;
        // Works on the copy just taken from the record, so the copy has to be filled first;
        // PlayMarks then needs both the copy and this state.
        p->state = OpenPlay(p->copy);
        if (p->state.computerHidden)
            ShowWindow(GetDlgItem(dialog, id::kComputer), SW_HIDE);
        p->pictures.Load(dialog, kPlayControls);
        PlayMarks(dialog, *p);
        SetFocus(GetDlgItem(dialog, id::kOk));
        return FALSE;
    case WM_DRAWITEM:
        if (p)
            p->pictures.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), kPlayControls);
        return TRUE;
    case WM_COMMAND: {
        if (HIWORD(wParam) != BN_CLICKED || !p)
            return TRUE;
        const int command = LOWORD(wParam);
        if (command == id::kOk) {
            // The result tells whether a session has to be picked from the list before the game
            // can start.
            const bool sessions = PlayOk(*lib.record, p->copy, p->state, lib.role);
            // Ends any earlier connection before the session list starts its own search. The list
            // dialog clears g_pSessionInfo for the same reason.
            if (Imports().Disconnect)
                Imports().Disconnect();
            Msg("Disconnect");
            // Without a need for sessions the list is never opened and the setup ends with 1. With
            // it, a cancelled list (0) is undone in the record and ends the setup with 0 too.
            if (sessions && OpenDialog(kSessionList, dialog, &SessionListDlgProc) == 0) {
                SessionListCancelled(*lib.record);
                EndDialog(dialog, 0);
            } else {
                EndDialog(dialog, 1);
            }
        } else if (command == id::kCancel) {
            PlayCancel(*lib.record);
            EndDialog(dialog, 0);
        } else {
            // Any other click changes only the copy and the state; the marks are then recomputed
            // from them.
            PlayCommand(p->copy, p->state, command);
            PlayMarks(dialog, *p);
        }
        return TRUE;
    }
    case WM_DESTROY:
        delete p;
        p = nullptr;
        return TRUE;
    default:
        return CommonMessage(dialog, message, p ? p->pictures.face.get() : nullptr);
    }
}

INT_PTR NetworkDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    static Network* n = nullptr;
    Library& lib = Lib();
    switch (message) {
    case WM_INITDIALOG: {
        n = new Network;
        FrameDialog(dialog, new CBitmapImage("menudata\\network\\alpha.bmp"));
        // Both copies are taken before OpenNetwork gets working, so untouched stays free of
        // whatever the setup fills in.
        n->working = n->untouched = *lib.record;
        n->state = OpenNetwork(n->working, ComputerName().c_str());
        n->pictures.Load(dialog, kNetworkControls);
        n->editBrush = CreateSolidBrush(kEditColour);
        SetDlgItemText(dialog, id::kNameEdit, n->working.playerName);
        SendMessage(GetDlgItem(dialog, id::kAddressEdit), EM_SETREADONLY, TRUE, 0);
        RunUpdate(dialog, *n);
        return FALSE;
    }
    case WM_DRAWITEM:
        if (n)
            n->pictures.Draw(*reinterpret_cast<const DRAWITEMSTRUCT*>(lParam), kNetworkControls);
        return TRUE;
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORSTATIC:
        // Windows sends WM_CTLCOLORSTATIC for a read-only edit field and WM_CTLCOLOREDIT for a
        // writable one, so both are answered alike to keep the colour steady.
        SetBkColor(reinterpret_cast<HDC>(wParam), kEditColour);
        return reinterpret_cast<INT_PTR>(n ? n->editBrush : nullptr);
    case WM_COMMAND: {
        const int command = LOWORD(wParam);
        // Notifications from the two edit fields are dropped here; their text is read only on OK.
        if (HIWORD(wParam) != BN_CLICKED || !n || command == id::kNameEdit || command == id::kAddressEdit)
            return TRUE;
        if (command == id::kOk) {
            // The address buffer holds 15 characters and a zero, just enough for 255.255.255.255.
            // GetDlgItemText cuts longer input and still terminates it.
            char name[256] = {}, address[16] = {};
            GetDlgItemText(dialog, id::kNameEdit, name, sizeof name);
            GetDlgItemText(dialog, id::kAddressEdit, address, sizeof address);
            const NetworkOkStep step = NetworkOk(*lib.record, n->working, n->state, name, address);
            // Shows the name as it stands in working after NetworkOk.
            SetDlgItemText(dialog, id::kNameEdit, n->working.playerName);
            if (step == NetworkOkStep::NeedAddress) {
                char text[256];
                const bool found = GameString(lib.game, 29, text, sizeof text);
                // The message box reads lib.message when it opens, so the text goes in first. A
                // missing string is passed as nullptr, which leaves the wording to
                // MissingAddressText.
                CopyMessageText(lib.message, MissingAddressText(found ? text : nullptr));
                OpenDialog(kMessageBox, dialog, &MessageBoxDlgProc);
                InvalidateRect(dialog, nullptr, FALSE);
                UpdateWindow(dialog);
                // The dialog stays open so that the player can enter the address.
                return TRUE;
            }
            // The play setup runs while this dialog is still open, and its result becomes this
            // dialog's own. The main menu thus sees 1 or 0 as if it had opened the play setup
            // itself.
            EndDialog(dialog, OpenDialog(kPlay, dialog, &PlayDlgProc));
            InvalidateRect(dialog, nullptr, FALSE);
        } else if (command == id::kCancel) {
            *lib.record = n->untouched;
            EndDialog(dialog, 0);
        } else {
            NetworkCommand(n->state, command);
            // The state changes first; RunUpdate then reads the role, the marks and the address
            // field from it.
            RunUpdate(dialog, *n);
        }
        return TRUE;
    }
    case WM_DESTROY:
        if (n && n->editBrush)
            DeleteObject(n->editBrush);
        delete n;
        n = nullptr;
        return TRUE;
    default:
        return CommonMessage(dialog, message, n ? n->pictures.face.get() : nullptr);
    }
}

INT_PTR SessionListDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    static SessionList* s = nullptr;
    Library& lib = Lib();
    switch (message) {
    case WM_INITDIALOG:
        s = new SessionList;
        FrameDialog(dialog, new CBitmapImage("menudata\\network\\playlist-alpha.bmp"));
        s->face = std::make_unique<CBitmapImage>("menudata\\network\\playlist.jpg");
        s->ok = std::make_unique<CBitmapImage>("menudata\\network\\ok.jpg");
        s->cancel = std::make_unique<CBitmapImage>("menudata\\network\\cancel.jpg");
        Skin(GetDlgItem(dialog, id::kOk));
        Skin(GetDlgItem(dialog, id::kCancel));
        // The head may still point at a list the last Disconnect freed.
        g_pSessionInfo = nullptr;
        // Starts the search for sessions; the list box itself is filled only by Refresh.
        if (Imports().EnumSessions)
            Imports().EnumSessions(&g_pSessionInfo);
        // Fires every 3000 ms, so the list box stays empty for about the first three seconds.
        SetTimer(dialog, kRefreshTimer, 3000, nullptr);
        SetFocus(GetDlgItem(dialog, id::kSessionList));
        return FALSE;
    case WM_TIMER:
        if (wParam == kRefreshTimer)
            Refresh(dialog);
        return TRUE;
    case WM_DRAWITEM: {
        const auto& item = *reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (s)
            DrawStrip(item, item.CtlID == static_cast<UINT>(id::kOk) ? s->ok.get() : s->cancel.get(), 3);
        return TRUE;
    }
    case WM_COMMAND: {
        const int command = LOWORD(wParam);
        // Selecting a line in the list also sends WM_COMMAND, and that must not count as a button.
        if (HIWORD(wParam) != BN_CLICKED || command == id::kSessionList)
            return TRUE;
        if (command == id::kOk) {
            RECT placed{};
            GetWindowRect(dialog, &placed);
            HDC dc = GetDC(dialog);
            // Shifts the picture so that it lines up with the screen's top left. For a dialog at
            // 100,80 it starts at -100,-80 and is 740 x 560, which ends at 640,480 in the dialog.
            DrawBackground(dc, -placed.left, -placed.top, 640 + placed.left, 480 + placed.top);
            ReleaseDC(dialog, dc);
            HWND list = GetDlgItem(dialog, id::kSessionList);
            const int count = static_cast<int>(SendMessage(list, LB_GETCOUNT, 0, 0));
            const int line = PickSessionLine(count, static_cast<int>(SendMessage(list, LB_GETCURSEL, 0, 0)));
            // A negative line means there is nothing to join: the dialog is repainted over the
            // background just drawn and stays open.
            if (line < 0) {
                InvalidateRect(dialog, nullptr, FALSE);
                return TRUE;
            }
            lib.record->connectionKind = kKindLan;
            const LRESULT data = SendMessage(list, LB_GETITEMDATA, static_cast<WPARAM>(line), 0);
            // The item data is the node's address stored by Refresh. LB_ERR and 0 are ruled out
            // before it is used as a pointer.
            if (data != LB_ERR && data != 0)
                SessionChosen(*lib.record, reinterpret_cast<const SessionNode*>(data)->guidInstance);
            // Any result but 0 tells the play setup to go on and end with 1 itself.
            EndDialog(dialog, 1);
        } else if (command == id::kCancel) {
            EndDialog(dialog, 0);
        }
        return TRUE;
    }
    case WM_DESTROY:
        // The timer stops before the state is freed, so no further refresh is started for a
        // closing dialog.
        KillTimer(dialog, kRefreshTimer);
        delete s;
        s = nullptr;
        return TRUE;
    default:
        return CommonMessage(dialog, message, s ? s->face.get() : nullptr);
    }
}

} // namespace prandel
