// Dialogs: templates by module, making a dialog and its controls, the modal
// loop, and the dialog manager's keyboard and focus handling.
#include "Controls.h"

#include <platform/system.h>

#include <cstdio>
#include <algorithm>
#include <map>

using namespace window_detail;

namespace {

// Builds dialogs from registered templates and runs them. MakeDialog creates the hidden window,
// attaches its DialogData, adds the controls and sends WM_INITDIALOG; DialogBoxParam then loops in
// RunModal until EndDialog sets ended, while CreateDialogParam leaves the loop to the caller.
// Messages to a dialog pass through DefDlgProc, which asks the dialog's procedure first and falls
// back on default handling. IsDialogMessage turns keys into focus moves and commands before
// dispatch. A handler can destroy the dialog while a message is being sent, which is why Live and
// Data are asked again afterwards.
constexpr const char* kDialogClass = "#32770";

// Owned by the window through its extra pointer, so a DialogData* must not be used once the window
// is gone.
struct DialogData final : WindowExtra {
    DLGPROC proc = nullptr;
    LONG_PTR msgResult = 0;
    LONG_PTR user = 0;
    bool modal = false;
    bool ended = false;
    INT_PTR result = 0;
    // May name a window destroyed since; test it with Live before use.
    HWND lastFocus = nullptr;
    HFONT font = nullptr; // made from the template, deleted with the dialog

    ~DialogData() override
    {
        if (font)
            DeleteObject(font);
    }
};

// Refers to the array given to SetModuleDialogs without copying it, so the array must outlive its
// registration.
struct ModuleDialogs {
    const DLGDESC* dialogs = nullptr;
    int count = 0;
};

std::map<HINSTANCE, ModuleDialogs>& Modules()
{
    static std::map<HINSTANCE, ModuleDialogs> modules;
    return modules;
}

ModalHook g_hook = nullptr;
void* g_hookUser = nullptr;

HINSTANCE ModuleKey(HINSTANCE module)
{
    return module ? module : GetModuleHandle(nullptr);
}

DialogData* Data(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    // Null also for a live window that is no dialog, and for a dialog still inside CreateWindowEx;
    // its procedure therefore sees no creation messages.
    return w ? dynamic_cast<DialogData*>(w->extra.get()) : nullptr;
}

const DLGDESC* FindTemplate(HINSTANCE module, const char* name)
{
    // Templates are found by number alone, carried in the pointer value as MAKEINTRESOURCE does; a
    // name given as text finds none.
    if (!IS_INTRESOURCE(name))
        return nullptr;
    int id = static_cast<int>(reinterpret_cast<std::uintptr_t>(name));
    auto it = Modules().find(ModuleKey(module));
    if (it == Modules().end())
        return nullptr;
    for (int i = 0; i < it->second.count; ++i)
        if (it->second.dialogs[i].id == id)
            return &it->second.dialogs[i];
    return nullptr;
}

LRESULT CALLBACK_DialogClass(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefDlgProc(hwnd, message, wParam, lParam);
}

// A control's own WS_VISIBLE counts, so the dialog may still be hidden.
bool Usable(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    return w && w->visible && w->enabled;
}

// The dialog's controls in tab order (its children and theirs, depth first).
void Controls(HWND dialog, std::vector<HWND>& out)
{
    HWND__* w = Live(dialog);
    if (!w)
        return;
    for (HWND c : w->children) {
        out.push_back(c);
        // A nested dialog is listed itself, but its controls are left to its own manager.
        if (HWND__* cw = Live(c); cw && !cw->children.empty() && !Data(c))
            Controls(c, out);
    }
}

// Focus set by the dialog manager: an edit's text is then all selected.
void FocusControl(HWND dialog, HWND control)
{
    if (!Live(control))
        return;
    if (SendMessage(control, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL)
        SendMessage(control, EM_SETSEL, 0, -1);
    SetFocus(control);
    if (DialogData* d = Data(dialog))
        d->lastFocus = control;
}

HWND NextGroupItem(HWND dialog, HWND control, bool previous)
{
    std::vector<HWND> all;
    Controls(dialog, all);
    auto it = std::find(all.begin(), all.end(), control);
    if (it == all.end())
        return control;
    std::size_t at = static_cast<std::size_t>(it - all.begin());
    // The group runs from a control with WS_GROUP to the next one with it.
    std::size_t first = at;
    while (first > 0 && !(GetWindowLongPtr(all[first], GWL_STYLE) & WS_GROUP))
        --first;
    std::size_t last = at;
    while (last + 1 < all.size() && !(GetWindowLongPtr(all[last + 1], GWL_STYLE) & WS_GROUP))
        ++last;
    std::size_t n = last - first + 1;
    for (std::size_t step = 1; step < n; ++step) {
        // Goes round the group, starting beside control. With first 4 and n 3, the next after 6 is
        // 4 + (2 + 1) % 3 = 4, and backwards from 4 it is 4 + (0 + 3 - 1) % 3 = 6. Adding n before
        // subtracting keeps the unsigned value from wrapping.
        std::size_t i = previous ? first + (at - first + n - step) % n : first + (at - first + step) % n;
        if (Usable(all[i]))
            return all[i];
    }
    return control;
}

HWND DefaultButton(HWND dialog)
{
    std::vector<HWND> all;
    Controls(dialog, all);
    for (HWND c : all)
        if (SendMessage(c, WM_GETDLGCODE, 0, 0) & DLGC_DEFPUSHBUTTON)
            return c;
    return nullptr;
}

void Click(HWND dialog, int id)
{
    HWND control = GetDlgItem(dialog, id);
    // A disabled control swallows the click, but a missing one does not: Enter still sends IDOK,
    // with a null handle, to a dialog without such a button.
    if (control && !IsWindowEnabled(control))
        return;
    SendMessage(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(control));
}

HWND MakeDialog(HINSTANCE module, const char* name, HWND parent, DLGPROC proc, LPARAM param, bool modal)
{
    const DLGDESC* desc = FindTemplate(module, name);
    if (!desc)
        return nullptr;
    RegisterSystemClasses();
    HWND owner = parent ? TopLevel(parent) : nullptr;
    RECT around{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (owner)
        GetWindowRect(owner, &around);
    // Centred on the owner, or on the screen without one: an owner from 100 to 740 and a width of
    // 300 give 100 + (640 - 300) / 2 = 270.
    int x = around.left + (around.right - around.left - desc->cx) / 2;
    int y = around.top + (around.bottom - around.top - desc->cy) / 2;
    // Created hidden whatever the template says, so it is not seen half built; showing it waits
    // until after WM_INITDIALOG.
    DWORD style = (desc->style & ~(WS_VISIBLE | WS_CHILD)) | WS_POPUP;
    HWND dialog = CreateWindowEx(desc->exStyle, kDialogClass, "", style, x, y, desc->cx, desc->cy, owner, nullptr,
                                 module, nullptr);
    if (!dialog)
        return nullptr;
    auto data = std::make_unique<DialogData>();
    data->proc = proc;
    data->modal = modal;
    if (desc->fontFace && *desc->fontFace) {
        // Points at the 96 pixels per inch of the desktop.
        int height = -(desc->pointSize * 96 + 36) / 72;
        // A negative height asks for the size of the characters, not of the cell. The 36 is half
        // of 72 and rounds: 10 points give -(960 + 36) / 72 = -13.
        data->font = CreateFont(height, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, OUT_DEFAULT_PRECIS,
                                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, DEFAULT_PITCH, desc->fontFace);
    }
    // Taken before data is moved away, as it is null afterwards.
    HFONT font = data->font;
    // From here on DefDlgProc finds the data and calls proc, beginning with WM_SETFONT when there
    // is a font.
    Live(dialog)->extra = std::move(data);
    if (font)
        SendMessage(dialog, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    for (int i = 0; i < desc->itemCount; ++i) {
        const DLGITEMDESC& item = desc->items[i];
        HWND control = CreateWindowEx(0, item.className, item.text ? item.text : "", item.style | WS_CHILD, item.x,
                                      item.y, item.cx, item.cy, dialog,
                                      reinterpret_cast<HMENU>(static_cast<std::intptr_t>(item.id)), module, nullptr);
        if (!control) {
            std::fprintf(stderr, "dialog %d: no control of class %s\n", desc->id,
                         item.className ? item.className : "(null)");
            continue;
        }
        if (font)
            SendMessage(control, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    }
    HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE);
    // A nonzero answer asks for the default focus; zero means the procedure has placed the focus
    // itself. first may be null, or destroyed by the handler.
    if (SendMessage(dialog, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), param) && Live(first))
        FocusControl(dialog, first);
    if (!Live(dialog))
        return nullptr;
    DialogData* d = Data(dialog);
    if ((desc->style & WS_VISIBLE) && !(d && d->ended))
        ShowWindow(dialog, SW_SHOW);
    return dialog;
}

// What the loop does when it has nothing to do: the hook's turn, or in an
// automated run without one, the answer a person would give by Esc.
void Idle(HWND dialog, DialogData* data, int& automatedTurns)
{
    if (TakeComposeDirty()) {
        PresentRoot(RootOf(dialog));
        TakeComposeDirty(); // what composing itself set up is shown already
    }
    if (g_hook) {
        g_hook(dialog, MODAL_IDLE, g_hookUser);
        // The hook may have ended or destroyed the dialog; Live is tested first, as data goes with
        // the window.
        if (Live(dialog) && !data->ended)
            WaitForWork(1);
        return;
    }
    if (Automated()) {
        ++automatedTurns;
        std::fprintf(stderr, "automated run: dialog cancelled\n");
        // The first turn lets the dialog cancel itself; a procedure that ignores it is ended by
        // force on the next.
        if (automatedTurns == 1)
            SendMessage(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        else
            EndDialog(dialog, IDCANCEL);
        return;
    }
    // Negative is taken as no timer. With a display, a timer due in 20 waits 5 and one due in 3
    // waits 3; without, the delay is passed on as it is.
    int timer = NextTimerDelay();
    // SDL cannot wake the wait, so with a display the loop looks again soon.
    int wait = WindowToSdl(RootOf(dialog)) ? (timer >= 0 ? std::min(timer, 5) : 5) : timer;
    WaitForWork(wait);
}

void RunModal(HWND dialog, DialogData* data)
{
    int automatedTurns = 0;
    MSG msg;
    // Live comes first: data belongs to the window and must not be read after it is destroyed.
    while (Live(dialog) && !data->ended) {
        if (!PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
            Idle(dialog, data, automatedTurns);
            continue;
        }
        if (msg.message == WM_QUIT) {
            // For the loop outside to end too.
            PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        // Closing a window that waits for the dialog means cancelling the dialog.
        if (msg.message == WM_SYSCOMMAND && (msg.wParam & 0xFFF0) == SC_CLOSE && msg.hwnd != dialog &&
            !IsWindowEnabled(msg.hwnd)) {
            // Sent in place of the close, which is dropped here, so the waiting window stays open.
            SendMessage(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
            continue;
        }
        // When it returns TRUE the message has been dispatched or used up, and dispatching it
        // again would deliver it twice.
        if (!IsDialogMessage(dialog, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    }
}

// Puts the owner back however the loop ends, an exception included.
struct ModalScope {
    // Null until MakeDialog has succeeded; the destructor then has nothing to hide or destroy.
    HWND dialog;
    HWND owner;
    // Set if this call did the disabling, so a nested dialog does not enable an owner that an
    // outer one still holds.
    bool ownerDisabled;
    HWND focus;
    ~ModalScope()
    {
        // Enabled before the dialog goes, so that the owner can take the activation.
        if (ownerDisabled && Live(owner))
            EnableWindow(owner, TRUE);
        if (Live(dialog)) {
            ShowWindow(dialog, SW_HIDE);
            DestroyWindow(dialog);
        }
        if (Live(owner))
            SetActiveWindow(owner);
        // Last, because activating the owner can move the focus.
        SetFocus(Live(focus) ? focus : nullptr);
        MarkComposeDirty();
    }
};

} // namespace

bool window_detail::DialogValue(HWND hwnd, int index, LONG_PTR* value, bool set)
{
    DialogData* d = Data(hwnd);
    if (!d || !value)
        return false;
    LONG_PTR* slot = nullptr;
    switch (index) {
    case DWLP_MSGRESULT:
        slot = &d->msgResult;
        break;
    case DWLP_USER:
        slot = &d->user;
        break;
    case DWLP_DLGPROC:
        if (set)
            d->proc = reinterpret_cast<DLGPROC>(*value);
        else
            *value = reinterpret_cast<LONG_PTR>(d->proc);
        return true;
    default:
        return false;
    }
    if (set)
        *slot = *value;
    else
        *value = *slot;
    return true;
}

void window_detail::RegisterDialogClass()
{
    WNDCLASS wc{};
    wc.lpfnWndProc = &CALLBACK_DialogClass;
    wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
    wc.lpszClassName = kDialogClass;
    RegisterClass(&wc);
}

void SetModuleDialogs(HINSTANCE module, const DLGDESC* dialogs, int count)
{
    if (!dialogs || count <= 0)
        Modules().erase(ModuleKey(module));
    else
        Modules()[ModuleKey(module)] = ModuleDialogs{dialogs, count};
}

HWND CreateDialogParam(HINSTANCE module, const char* name, HWND parent, DLGPROC proc, LPARAM param)
{
    return MakeDialog(module, name, parent, proc, param, false);
}

INT_PTR DialogBoxParam(HINSTANCE module, const char* name, HWND parent, DLGPROC proc, LPARAM param)
{
    // Saved before the owner is disabled and the dialog made, as both can move the focus.
    HWND focus = GetFocus();
    HWND owner = parent ? TopLevel(parent) : nullptr;
    // The owner waits from the start, so that a box opened while the dialog
    // initialises finds it disabled as well.
    bool disabled = owner && IsWindowEnabled(owner);
    if (disabled)
        EnableWindow(owner, FALSE);
    // Made before the dialog, so the owner is enabled again even if MakeDialog fails or throws.
    ModalScope scope{nullptr, owner, disabled, focus};
    HWND dialog = MakeDialog(module, name, parent, proc, param, true);
    if (!dialog)
        return -1;
    scope.dialog = dialog;
    DialogData* data = Data(dialog);
    // A dialog ended already inside WM_INITDIALOG is neither shown nor looped, and its result
    // stands.
    if (!data->ended) {
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        if (g_hook)
            g_hook(dialog, MODAL_START, g_hookUser);
        RunModal(dialog, data);
    }
    if (Live(dialog) && g_hook)
        g_hook(dialog, MODAL_END, g_hookUser);
    // Read before scope's destructor destroys the window and data with it. A dialog destroyed
    // early gives 0, one that could not be made gave -1 above.
    return data && Live(dialog) ? data->result : 0;
}

BOOL EndDialog(HWND dialog, INT_PTR result)
{
    DialogData* d = Data(dialog);
    if (!d)
        return FALSE;
    // A modal dialog stays until its loop sees the flag; a modeless one is hidden below and still
    // has to be destroyed by its creator.
    d->ended = true;
    d->result = result;
    if (!d->modal)
        ShowWindow(dialog, SW_HIDE);
    return TRUE;
}

LRESULT DefDlgProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    DialogData* d = Data(dialog);
    if (d) {
        // Cleared so that a handler which sets no DWLP_MSGRESULT does not return the value of an
        // earlier message.
        d->msgResult = 0;
        INT_PTR r = d->proc ? d->proc(dialog, message, wParam, lParam) : 0;
        // The procedure may have destroyed the dialog, and d with it.
        d = Data(dialog);
        switch (message) {
        case WM_INITDIALOG:
            return r;
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
            // A brush is the procedure's own return value, not a DWLP_MSGRESULT; zero asks for the
            // default colours.
            if (r)
                return r;
            break;
        default:
            if (r)
                return d ? d->msgResult : 0;
            break;
        }
    }
    if (!Live(dialog))
        return 0;
    switch (message) {
    case WM_ERASEBKGND: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        auto brush = reinterpret_cast<HBRUSH>(SendMessage(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(dc, &r, brush ? brush : GetSysColorBrush(COLOR_BTNFACE));
        return 1;
    }
    case WM_CLOSE:
        SendMessage(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return 0;
    case WM_NEXTDLGCTL: {
        HWND target;
        // The low word of lParam tells how to read wParam: nonzero makes it a control's handle,
        // zero a direction, where nonzero means backwards.
        if (LOWORD(static_cast<std::uintptr_t>(lParam)))
            target = reinterpret_cast<HWND>(wParam);
        else
            target = GetNextDlgTabItem(dialog, GetFocus(), wParam ? TRUE : FALSE);
        if (target && (target == dialog || IsChild(dialog, target)))
            FocusControl(dialog, target);
        return 0;
    }
    case WM_SETFOCUS:
        // The dialog hands the focus on to the control that had it last.
        if (d && Live(d->lastFocus) && IsChild(dialog, d->lastFocus))
            SetFocus(d->lastFocus);
        else if (HWND first = GetNextDlgTabItem(dialog, nullptr, FALSE))
            FocusControl(dialog, first);
        return 0;
    case DM_GETDEFID:
        // The id goes in the low word and DC_HASDEFID in the high one, so that an id of 0 differs
        // from no default button.
        if (HWND b = DefaultButton(dialog))
            return static_cast<LRESULT>(MAKELPARAM(GetDlgCtrlID(b), DC_HASDEFID));
        return 0;
    default:
        return DefWindowProc(dialog, message, wParam, lParam);
    }
}

BOOL IsDialogMessage(HWND dialog, MSG* msg)
{
    if (!msg || !Live(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE;
    auto pass = [&] {
        TranslateMessage(msg);
        DispatchMessage(msg);
        return TRUE;
    };
    if (msg->message != WM_KEYDOWN && msg->message != WM_CHAR)
        return pass();
    LRESULT code = SendMessage(msg->hwnd, WM_GETDLGCODE, msg->wParam, reinterpret_cast<LPARAM>(msg));
    if (code & DLGC_WANTALLKEYS)
        return pass();
    if (msg->message == WM_CHAR) {
        // The characters of the keys the manager acted on are dropped.
        WPARAM c = msg->wParam;
        if ((c == '\t' || c == '\r' || c == 0x1B) && !(code & DLGC_WANTCHARS))
            return TRUE;
        return pass();
    }
    HWND focus = GetFocus();
    switch (msg->wParam) {
    case VK_TAB:
        if (code & DLGC_WANTTAB)
            return pass();
        // Sent as a message so that the dialog's procedure can take over the move.
        SendMessage(dialog, WM_NEXTDLGCTL, (GetKeyState(VK_SHIFT) & 0x8000) ? 1 : 0, FALSE);
        return TRUE;
    case VK_LEFT:
    case VK_UP:
    case VK_RIGHT:
    case VK_DOWN:
        if (code & DLGC_WANTARROWS)
            return pass();
        if (focus && IsChild(dialog, focus)) {
            HWND next = NextGroupItem(dialog, focus, msg->wParam == VK_LEFT || msg->wParam == VK_UP);
            if (next != focus)
                FocusControl(dialog, next);
        }
        return TRUE;
    case VK_RETURN: {
        int id = IDOK;
        // A focused push button wins over the default one; otherwise the default is asked for, and
        // IDOK is what remains.
        if (focus && IsChild(dialog, focus) && (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON))) {
            id = GetDlgCtrlID(focus);
        } else {
            LRESULT def = SendMessage(dialog, DM_GETDEFID, 0, 0);
            if (HIWORD(static_cast<std::uintptr_t>(def)) == DC_HASDEFID)
                id = LOWORD(static_cast<std::uintptr_t>(def));
        }
        Click(dialog, id);
        return TRUE;
    }
    case VK_ESCAPE:
        SendMessage(dialog, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        return TRUE;
    default:
        return pass();
    }
}

HWND GetDlgItem(HWND dialog, int id)
{
    // Includes controls inside other controls; if an id occurs twice, the first in tab order is
    // returned.
    std::vector<HWND> all;
    Controls(dialog, all);
    for (HWND c : all)
        if (GetDlgCtrlID(c) == id)
            return c;
    return nullptr;
}

BOOL SetDlgItemText(HWND dialog, int id, const char* text)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SetWindowText(c, text) : FALSE;
}

UINT GetDlgItemText(HWND dialog, int id, char* buffer, int size)
{
    // Emptied first, so a missing control leaves an empty string.
    if (buffer && size > 0)
        buffer[0] = 0;
    HWND c = GetDlgItem(dialog, id);
    return c ? static_cast<UINT>(GetWindowText(c, buffer, size)) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, int id, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND c = GetDlgItem(dialog, id);
    return c ? SendMessage(c, message, wParam, lParam) : 0;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous)
{
    std::vector<HWND> all;
    Controls(dialog, all);
    std::vector<HWND> stops;
    for (HWND c : all)
        if ((GetWindowLongPtr(c, GWL_STYLE) & WS_TABSTOP) && Usable(c))
            stops.push_back(c);
    if (stops.empty())
        return control;
    auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end()) {
        // From outside the ring: the first stop after the control in tab order
        // (or before it), else the first (or last) of all.
        auto at = std::find(all.begin(), all.end(), control);
        if (at != all.end()) {
            if (!previous) {
                for (auto a = at + 1; a != all.end(); ++a)
                    if (std::find(stops.begin(), stops.end(), *a) != stops.end())
                        return *a;
            } else {
                // Steps back before testing, so control itself is not looked at and the first
                // entry still is.
                for (auto a = at; a != all.begin();)
                    if (--a, std::find(stops.begin(), stops.end(), *a) != stops.end())
                        return *a;
            }
        }
        // Also the way in for a null control: forwards gives the first stop, backwards the last.
        return previous ? stops.back() : stops.front();
    }
    std::size_t i = static_cast<std::size_t>(it - stops.begin());
    std::size_t n = stops.size();
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

void SetModalHook(ModalHook hook, void* user)
{
    // A null hook takes the old one away; modal loops then wait or, when automated, cancel.
    g_hook = hook;
    g_hookUser = user;
}
