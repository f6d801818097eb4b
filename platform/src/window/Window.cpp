// Window classes and top-level windows over SDL2, activation and capture.
#include "WindowState.h"

#include <platform/system.h>

#include <SDL.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_set>
#include <vector>

using namespace window_detail;

// Keeps the window classes and the windows themselves, and turns calls and SDL events into window
// messages. A window without a parent gets an SDL window when video is up; children and owned
// windows are only records that are drawn into another one. CreateWindowEx looks up the class,
// registers the new window as live and then sends WM_CREATE; DestroyWindow undoes this from owned
// windows and children outwards. Direct calls send their messages at once, while SDL events queue
// theirs. Activation and capture are single shared handles, and since handlers may destroy
// windows, liveness is checked again after messages.
struct HICON__ {
    std::string path;
    SDL_Surface* surface = nullptr;
};

namespace {

// The stored class points at its own copy of the name, so an entry must stay where it is once
// filled; map nodes do not move.
struct ClassEntry {
    WNDCLASS wc{};
    std::string name;
    ATOM atom = 0;
};

// Keyed by the lower-case name, which makes class lookup ignore case.
std::map<std::string, ClassEntry> g_classes;
ATOM g_nextAtom = 0xC000;

// Destroyed windows stay allocated, so a stale handle never names a new window.
std::mutex g_windowsMutex;
// Kept in creation order and guarded by the mutex above, as are the alive flags and g_live, which
// must change together.
std::vector<std::unique_ptr<HWND__>> g_windows;
// The live ones, for the handle checks every call makes (dialogs come and go).
std::unordered_set<const HWND__*> g_live;

// The thread that first creates a window or asks for video. It is not changed afterwards.
std::thread::id g_mainThread;
bool g_mainThreadSet = false;

// Untried allows one attempt to start SDL video; Up and Headless are final.
enum class Video { Untried, Up, Headless };
Video g_video = Video::Untried;
bool g_forceHeadless = false;

int g_headlessDesktopWidth = 1024;
int g_headlessDesktopHeight = 768;

// The active window may be null while the application is active, for example after a composed
// window without a live owner is hidden.
HWND g_active = nullptr;
bool g_appActive = false;
HWND g_capture = nullptr;

// The desktop window is a handle of its own that no procedure answers.
HWND__ g_desktop;

void NoteMainThread()
{
    if (!g_mainThreadSet) {
        g_mainThread = std::this_thread::get_id();
        g_mainThreadSet = true;
    }
}

bool Bordered(DWORD style)
{
    // WS_CAPTION is made of more than one bit, so it is compared whole; a style with just
    // WS_BORDER gets no frame.
    return (style & WS_CAPTION) == WS_CAPTION || (style & WS_THICKFRAME);
}

void SyncRect(HWND__* w)
{
    // Without an SDL window the stored rectangle is the only truth and stays as it is.
    if (!w->sdl)
        return;
    int x = 0, y = 0, cx = 0, cy = 0;
    SDL_GetWindowPosition(w->sdl, &x, &y);
    SDL_GetWindowSize(w->sdl, &cx, &cy);
    w->rect = {x, y, x + cx, y + cy};
}

void SendActivateApp(HWND hwnd, void* active)
{
    // The flag travels as a pointer because ForEachWindow passes just one untyped argument; null
    // means inactive.
    SendMessage(hwnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

void PostActivateApp(HWND hwnd, void* active)
{
    Enqueue(hwnd, WM_ACTIVATEAPP, active ? TRUE : FALSE, 0);
}

// Every window shown with activation becomes the active one.
void Activate(HWND hwnd)
{
    // Set before SetAppActive, whose messages may lead handlers to ask for the active window. If
    // the application is already active, no message follows.
    g_active = hwnd;
    // Every owner up the chain remembers it, as the last popup it owns.
    HWND__* w = Live(hwnd);
    for (HWND__* o = w ? Live(w->owner) : nullptr; o; o = Live(o->owner))
        o->lastPopup = hwnd;
    SetAppActive(true, true);
}

void ReportSize(HWND__* w, bool send)
{
    int cx = w->rect.right - w->rect.left;
    int cy = w->rect.bottom - w->rect.top;
    // Compares with the last size told to the window, so a resize that was already sent directly
    // is not repeated when SDL's event for it arrives.
    if (cx == w->reportedWidth && cy == w->reportedHeight)
        return;
    // Recorded before the message, so a handler that resizes the window again compares against
    // this size and not the older one.
    w->reportedWidth = cx;
    w->reportedHeight = cy;
    HWND hwnd = reinterpret_cast<HWND>(w);
    if (send)
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
    else
        Enqueue(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(cx, cy));
}

} // namespace

namespace window_detail {

bool OnMainThread()
{
    // False for every thread until the main one has been noted.
    return g_mainThreadSet && std::this_thread::get_id() == g_mainThread;
}

bool VideoUp()
{
    return g_video == Video::Up;
}

HWND__* Live(HWND hwnd)
{
    if (!hwnd)
        return nullptr;
    // The lock covers just the lookup. The pointer stays readable after the window dies, but the
    // answer can be out of date after any message, so callers ask again.
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    return g_live.count(hwnd) ? hwnd : nullptr;
}

void ForEachWindow(void (*fn)(HWND, void*), void* user)
{
    // Handles are copied under the lock and called without it, because the callback may call Live,
    // which takes the same mutex. Each is checked again, as an earlier callback may have destroyed
    // it.
    std::vector<HWND> windows;
    {
        std::lock_guard<std::mutex> lock(g_windowsMutex);
        for (const auto& w : g_windows)
            if (w->alive)
                windows.push_back(w.get());
    }
    for (HWND hwnd : windows)
        if (Live(hwnd))
            fn(hwnd, user);
}

void SetAppActive(bool active, bool send)
{
    // Only a change is announced, so repeated activation sends nothing.
    if (active == g_appActive)
        return;
    g_appActive = active;
    // Cleared before the observer and the windows hear of it, so none of them finds an active
    // window in an inactive application.
    if (!active)
        g_active = nullptr;
    if (const WindowInputObserver* o = InputObserver(); o && o->activation)
        o->activation(active);
    void* flag = active ? reinterpret_cast<void*>(1) : nullptr;
    // Calls made by the program send the message at once; SDL events queue it for the message
    // loop.
    ForEachWindow(send ? &SendActivateApp : &PostActivateApp, flag);
}

void OnWindowGone(HWND hwnd)
{
    if (g_capture == hwnd)
        g_capture = nullptr;
    // DestroyWindow has already passed activation to a live owner if there was one, so reaching
    // this means nobody is left to take it.
    if (g_active == hwnd)
        SetAppActive(false, true);
}

std::string Lower(const char* text)
{
    std::string s = text ? text : "";
    // The cast to unsigned char matters: tolower is undefined for the negative values a plain char
    // can hold. Null text gives an empty string.
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

void TranslateWindowEvent(const SDL_WindowEvent& e)
{
    HWND hwnd = WindowFromSdl(SDL_GetWindowFromID(e.windowID));
    HWND__* w = Live(hwnd);
    // An event can still arrive for an SDL window that has been destroyed.
    if (!w)
        return;
    switch (e.event) {
    case SDL_WINDOWEVENT_CLOSE:
        // Only a request is queued; the window's procedure decides whether it closes.
        Enqueue(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case SDL_WINDOWEVENT_MOVED:
        SyncRect(w);
        break;
    case SDL_WINDOWEVENT_EXPOSED:
        // A modal loop shows its picture again.
        MarkComposeDirty();
        break;
    case SDL_WINDOWEVENT_SIZE_CHANGED:
        SyncRect(w);
        // The size of a minimised window is not reported. The restore event below reports it
        // instead.
        if (!w->minimized)
            ReportSize(w, false);
        break;
    case SDL_WINDOWEVENT_MINIMIZED:
        // ShowWindow sets the flag before it minimises, so its own event does not produce a second
        // WM_SIZE.
        if (!w->minimized) {
            w->minimized = true;
            Enqueue(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        break;
    case SDL_WINDOWEVENT_RESTORED:
    case SDL_WINDOWEVENT_MAXIMIZED:
        SyncRect(w);
        // A restore of a window that was not minimised queues nothing here; a change of its size
        // comes through the size event.
        if (w->minimized || e.event == SDL_WINDOWEVENT_MAXIMIZED) {
            w->minimized = false;
            // Noted as reported here, so a size event with the same numbers stays silent.
            w->reportedWidth = w->rect.right - w->rect.left;
            w->reportedHeight = w->rect.bottom - w->rect.top;
            WPARAM kind = e.event == SDL_WINDOWEVENT_MAXIMIZED ? SIZE_MAXIMIZED : SIZE_RESTORED;
            Enqueue(hwnd, WM_SIZE, kind, MAKELPARAM(w->reportedWidth, w->reportedHeight));
        }
        break;
    case SDL_WINDOWEVENT_FOCUS_GAINED:
        // Sets the handle directly instead of calling Activate, so the owners' last popups are
        // untouched and the messages are queued.
        g_active = hwnd;
        SetAppActive(true, false);
        break;
    case SDL_WINDOWEVENT_FOCUS_LOST:
        // Focus moving between two of our windows keeps the application active.
        if (g_appActive && !WindowFromSdl(SDL_GetKeyboardFocus()))
            SetAppActive(false, false);
        break;
    default:
        break;
    }
}

HWND ActiveOrNull()
{
    return g_active;
}

HWND CaptureOrNull()
{
    return g_capture;
}

} // namespace window_detail

bool WindowAppActive()
{
    return g_appActive;
}

bool WindowVideoInit()
{
    NoteMainThread();
    // Leaves g_video as it was, so video can still be tried after the force is lifted.
    if (g_forceHeadless)
        return false;
    if (g_video == Video::Untried) {
        // Our own handlers take the fatal signals; Ctrl+C ends the program as usual.
        SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
            std::fprintf(stderr, "no display (%s): windows run without one\n", SDL_GetError());
            // A missing display is not an error for callers: windows are then created without an
            // SDL window and keep working on their stored rectangles.
            g_video = Video::Headless;
        } else {
            g_video = Video::Up;
            // SDL reads these attributes when it creates an OpenGL window, so they must be set
            // before the first one.
            SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, 24);
            SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 8);
            SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
            SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
        }
    }
    return g_video == Video::Up;
}

void WindowForceHeadless(bool headless)
{
    // Changes what WindowVideoInit answers from now on. Windows that already have an SDL window
    // keep it.
    g_forceHeadless = headless;
}

SDL_Window* WindowToSdl(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    return w ? w->sdl : nullptr;
}

HWND WindowFromSdl(SDL_Window* window)
{
    // Needed for more than speed: composed and headless windows hold a null SDL pointer and would
    // match a null argument.
    if (!window)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_windowsMutex);
    for (const auto& w : g_windows)
        if (w->alive && w->sdl == window)
            return w.get();
    return nullptr;
}

bool WindowIsMinimized(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    // Our own state, which SDL's events keep up to date: without a window
    // manager SDL never reports a window as minimised.
    return w && w->minimized;
}

ATOM RegisterClass(const WNDCLASS* wc)
{
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName)
        return 0;
    std::string key = Lower(wc->lpszClassName);
    // A second registration under the same name, in whatever case, fails and leaves the first one
    // in place.
    if (g_classes.count(key))
        return 0;
    ClassEntry& entry = g_classes[key];
    entry.wc = *wc;
    entry.name = wc->lpszClassName;
    // The caller's string may go away after this call, so the pointer is moved to the entry's own
    // copy.
    entry.wc.lpszClassName = entry.name.c_str();
    entry.wc.lpszMenuName = nullptr;
    entry.atom = g_nextAtom++;
    return entry.atom;
}

BOOL UnregisterClass(const char* className, HINSTANCE instance)
{
    auto it = g_classes.find(Lower(className));
    if (it == g_classes.end())
        return FALSE;
    // Existing windows are not affected, since CreateWindowEx copied the procedure, icon, cursor
    // and brush into them.
    g_classes.erase(it);
    return TRUE;
}

HWND CreateWindowEx(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                    int width, int height, HWND parent, HMENU menu, HINSTANCE instance, void* param)
{
    NoteMainThread();
    auto it = g_classes.find(Lower(className));
    if (it == g_classes.end()) {
        // The system classes are registered on the first name that is not found, then the lookup
        // is repeated.
        RegisterSystemClasses();
        it = g_classes.find(Lower(className));
    }
    if (it == g_classes.end())
        return nullptr;
    const WNDCLASS& wc = it->second.wc;
    if (parent && !Live(parent))
        return nullptr;
    // There are three kinds of window: a child has a parent and WS_CHILD, an owned window has a
    // parent without WS_CHILD, and a top-level window has no parent. WS_CHILD without a parent is
    // dropped.
    bool child = parent && (style & WS_CHILD);
    if (!child)
        style &= ~WS_CHILD;

    // A top-level window that is not a popup always has a caption.
    if (!parent && !(style & WS_POPUP))
        style |= WS_CAPTION;
    // CW_USEDEFAULT gives 640. Otherwise a width of 0 or less becomes 0 with a parent and 1
    // without, so an SDL window is never asked for with an empty size.
    if (width == CW_USEDEFAULT || width <= 0)
        width = width == CW_USEDEFAULT ? 640 : (parent ? 0 : 1);
    if (height == CW_USEDEFAULT || height <= 0)
        height = height == CW_USEDEFAULT ? 480 : (parent ? 0 : 1);
    // The default for x sets both coordinates; whatever y holds is then ignored.
    if (x == CW_USEDEFAULT)
        x = y = 0;

    auto owned = std::make_unique<HWND__>();
    HWND__* w = owned.get();
    w->proc = wc.lpfnWndProc;
    w->instance = instance;
    w->icon = wc.hIcon;
    w->classCursor = wc.hCursor;
    w->classBrush = wc.hbrBackground;
    w->className = it->first;
    // Visible, minimised and disabled live in fields of their own, and GetWindowLongPtr adds the
    // bits back. Keeping them here too would let the two disagree.
    w->style = style & ~(WS_VISIBLE | WS_MINIMIZE | WS_DISABLED);
    w->enabled = !(style & WS_DISABLED);
    w->exStyle = exStyle;
    w->rect = {x, y, x + width, y + height};
    w->text = title ? title : "";
    if (child) {
        w->parent = parent;
        w->id = static_cast<int>(reinterpret_cast<std::intptr_t>(menu));
    } else if (parent) {
        // The owner is lifted to a top-level window: a dialog created with a button as its parent
        // is owned by the window around that button.
        w->owner = TopLevel(parent);
    }

    if (!parent && WindowVideoInit()) {
        // Created hidden, so nothing appears before WM_CREATE has been handled; ShowWindow at the
        // end reveals it.
        Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;
        if (!Bordered(style))
            flags |= SDL_WINDOW_BORDERLESS;
        w->sdl = SDL_CreateWindow(title ? title : "", x, y, width, height, flags);
        if (!w->sdl) {
            std::fprintf(stderr, "cannot create a window: %s\n", SDL_GetError());
            // The window is not registered yet, so the unique_ptr simply frees it and no message
            // is sent.
            return nullptr;
        }
        if (w->icon) {
            // The picture is loaded for the first window that needs it and stays with the icon for
            // later ones.
            if (!w->icon->surface)
                w->icon->surface = LoadKeyedPicture(w->icon->path);
            if (w->icon->surface)
                SDL_SetWindowIcon(w->sdl, w->icon->surface);
        }
        // SDL may have placed or sized the window differently from what was asked.
        SyncRect(w);
    }
    // The starting size counts as reported, so ReportSize stays silent until the size differs from
    // it.
    w->reportedWidth = w->rect.right - w->rect.left;
    w->reportedHeight = w->rect.bottom - w->rect.top;
    {
        // Must happen before WM_CREATE: the handler uses the new handle, and calls on it fail
        // until it is in g_live.
        std::lock_guard<std::mutex> lock(g_windowsMutex);
        g_live.insert(owned.get());
        g_windows.push_back(std::move(owned));
    }

    HWND hwnd = reinterpret_cast<HWND>(w);
    if (child)
        Live(parent)->children.push_back(hwnd);
    else if (parent)
        RaiseInZOrder(hwnd);
    // The fields are filled by position, with height before width and y before x. Sizes and style
    // are the adjusted ones, not the caller's.
    CREATESTRUCT cs{param, instance, menu, parent, height, width, y, x, static_cast<LONG>(style),
                    title, className, exStyle};
    // A handler that answers -1 refuses the window. It then goes through the normal destruction
    // and still receives WM_DESTROY and WM_NCDESTROY.
    if (SendMessage(hwnd, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(hwnd);
        return nullptr;
    }
    // The handler may have destroyed its own window while answering something other than -1.
    if (!Live(hwnd))
        return nullptr;
    if (style & WS_VISIBLE)
        ShowWindow(hwnd, SW_SHOW);
    return hwnd;
}

BOOL DestroyWindow(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Owned windows go first, as they must not outlive their owner.
    std::vector<HWND> ownedWindows;
    // Collected first, because each DestroyWindow below removes entries from the list being
    // walked.
    for (HWND z : ZOrder())
        if (HWND__* o = Live(z); o && o->owner == hwnd)
            ownedWindows.push_back(z);
    for (HWND o : ownedWindows)
        DestroyWindow(o);
    // Hidden while still alive, so the parent repaints the area it covered and activation moves to
    // the owner.
    if (w->visible && (w->parent || w->owner))
        ShowWindow(hwnd, SW_HIDE);
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    // A handler may call DestroyWindow itself; the nested call has then finished the work and
    // nothing may be done twice.
    if (!Live(hwnd))
        return TRUE;
    // A copy, since every child erases itself from the parent's list as it dies.
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        DestroyWindow(c);
    // Sent after the children are gone, whereas WM_DESTROY comes while they still exist.
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    if (!Live(hwnd))
        return TRUE;
    // A composed window hands activation back to its owner.
    if (g_active == hwnd && Live(w->owner))
        g_active = w->owner;
    {
        std::lock_guard<std::mutex> lock(g_windowsMutex);
        // From here on Live rejects the handle, so the clean-up below works through w and the raw
        // handle value.
        w->alive = false;
        g_live.erase(w);
    }
    if (HWND__* p = Live(w->parent))
        std::erase(p->children, hwnd);
    RemoveFromZOrder(hwnd);
    // Queued messages and timers go with the window, so none is delivered to a dead handle.
    DropMessagesFor(hwnd);
    DropTimersFor(hwnd);
    if (w->sdl) {
        SDL_DestroyWindow(w->sdl);
        w->sdl = nullptr;
    }
    OnFocusWindowGone(hwnd);
    OnWindowGone(hwnd);
    // The record itself is kept, so whatever it holds on to is released here by hand.
    w->extra.reset();
    w->pixels = {};
    w->region.reset();
    MarkComposeDirty();
    return TRUE;
}

BOOL IsWindow(HWND hwnd)
{
    return Live(hwnd) ? TRUE : FALSE;
}

namespace {

// Showing and hiding a window without an SDL window of its own.
BOOL ShowComposed(HWND hwnd, HWND__* w, int cmdShow)
{
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    bool show = cmdShow != SW_HIDE;
    if (show != w->visible) {
        // Changed before WM_SHOWWINDOW, so a handler that asks for visibility sees the new state.
        w->visible = show;
        SendMessage(hwnd, WM_SHOWWINDOW, show ? TRUE : FALSE, 0);
        if (!Live(hwnd))
            return wasVisible;
        if (show) {
            InvalidateRect(hwnd, nullptr, TRUE);
        } else if (HWND__* p = Live(w->parent)) {
            // A hidden window cannot repaint the place it leaves. Its rectangle is already in the
            // parent's coordinates, so the parent can be told directly.
            RECT r = w->rect;
            InvalidateRect(w->parent, &r, TRUE);
            (void)p;
        }
        MarkComposeDirty();
    }
    // Outside the change check on purpose: showing an owned window that is already visible still
    // raises and activates it. Children take no part in this.
    if (!w->parent) {
        if (show && cmdShow != SW_SHOWNA) {
            RaiseInZOrder(hwnd);
            Activate(hwnd);
        } else if (!show && g_active == hwnd) {
            // Activation goes back to the owner; the application stays active.
            g_active = Live(w->owner) ? w->owner : nullptr;
        }
    }
    return wasVisible;
}

} // namespace

BOOL ShowWindow(HWND hwnd, int cmdShow)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Windows without an SDL window of their own take a separate path, where every command except
    // SW_HIDE simply shows them.
    if (w->parent || w->owner)
        return ShowComposed(hwnd, w, cmdShow);
    BOOL wasVisible = w->visible ? TRUE : FALSE;
    switch (cmdShow) {
    case SW_HIDE:
        w->visible = false;
        if (w->sdl)
            SDL_HideWindow(w->sdl);
        // No owner can take over from a top-level window, so the application as a whole becomes
        // inactive.
        if (g_active == hwnd)
            SetAppActive(false, true);
        break;
    case SW_MINIMIZE:
    case SW_SHOWMINIMIZED:
        w->visible = true;
        if (!w->minimized) {
            // Set before SDL is called, so the event that follows finds it set and WM_SIZE is sent
            // once, from here.
            w->minimized = true;
            if (w->sdl) {
                SDL_ShowWindow(w->sdl);
                SDL_MinimizeWindow(w->sdl);
            }
            SendMessage(hwnd, WM_SIZE, SIZE_MINIMIZED, 0);
        }
        // SW_SHOWMINIMIZED leaves the activation as it was.
        if (g_active == hwnd && cmdShow == SW_MINIMIZE)
            SetAppActive(false, true);
        break;
    case SW_SHOWMAXIMIZED:
        w->visible = true;
        // No WM_SIZE is sent here; SDL's maximised event updates the rectangle and queues it.
        w->minimized = false;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            SDL_MaximizeWindow(w->sdl);
        }
        Activate(hwnd);
        break;
    default: // SW_SHOW, SW_SHOWNORMAL, SW_RESTORE
        w->visible = true;
        if (w->sdl) {
            SDL_ShowWindow(w->sdl);
            if (w->minimized)
                SDL_RestoreWindow(w->sdl);
            // The restored size must be read back before it is reported below.
            SyncRect(w);
        }
        if (w->minimized) {
            w->minimized = false;
            // No real width is -1, so ReportSize sends WM_SIZE even if the size is the same as
            // before minimising.
            w->reportedWidth = -1;
            ReportSize(w, true);
        }
        if (cmdShow != SW_SHOWNA)
            Activate(hwnd);
        break;
    }
    return wasVisible;
}

namespace {

// A composed window can only be seen inside the window it is drawn into, so it
// is moved back in as a dialog manager keeps a dialog on its desktop. One
// taller or wider than that keeps its bottom and right edges in view, where
// dialogs have their OK and Cancel buttons.
void KeepInsideRoot(HWND hwnd, HWND__* w)
{
    HWND root = RootOf(hwnd);
    // Without a live owner the window is its own root and there is nothing to keep it inside.
    if (!root || root == hwnd)
        return;
    const RECT area = ScreenRect(root);
    const int width = w->rect.right - w->rect.left;
    const int height = w->rect.bottom - w->rect.top;
    if (area.right <= area.left || area.bottom <= area.top)
        return;
    // In an area from 0 to 800, a window 200 wide at 700 moves to 600 and one at -50 moves to 0.
    // One 1000 wide at 0 moves to -200 and stays there, because it cannot fit and its right edge
    // is the one to show.
    auto fit = [](int start, int size, int lo, int hi) {
        if (start + size > hi)
            start = hi - size;
        if (start < lo && size <= hi - lo)
            start = lo;
        return start;
    };
    const int x = fit(w->rect.left, width, area.left, area.right);
    const int y = fit(w->rect.top, height, area.top, area.bottom);
    w->rect = {x, y, x + width, y + height};
}

BOOL SetComposedPos(HWND hwnd, HWND__* w, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    // Kept for two uses: finding out what really changed, and repainting the area a child leaves.
    RECT old = w->rect;
    bool visibleBefore = w->visible;
    // The size is applied before the position, so the move below carries the new width and height
    // along.
    if (!(flags & SWP_NOSIZE)) {
        cx = std::max(cx, 0);
        cy = std::max(cy, 0);
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
    }
    if (!(flags & SWP_NOMOVE)) {
        int width = w->rect.right - w->rect.left;
        int height = w->rect.bottom - w->rect.top;
        w->rect = {x, y, x + width, y + height};
    }
    // Done before the comparison with the old rectangle, so WM_MOVE is sent only if the final
    // position differs. Children are left alone and may lie outside their parent.
    if (!w->parent)
        KeepInsideRoot(hwnd, w);
    bool moved = old.left != w->rect.left || old.top != w->rect.top;
    bool sized = old.right - old.left != w->rect.right - w->rect.left ||
                 old.bottom - old.top != w->rect.bottom - w->rect.top;
    // HWND_TOP is the only placement acted on; other values of insertAfter leave the order
    // unchanged.
    if (!w->parent && !(flags & SWP_NOZORDER) && insertAfter == HWND_TOP)
        RaiseInZOrder(hwnd);
    // Owned windows have pixels to match to the new size before the repaint.
    if (sized && !w->parent)
        EnsurePixels(hwnd);
    if ((moved || sized) && !(flags & SWP_NOREDRAW)) {
        if (w->parent && visibleBefore)
            InvalidateRect(w->parent, &old, TRUE);
        InvalidateRect(hwnd, nullptr, TRUE);
    }
    MarkComposeDirty();
    // Hiding wins when both flags are given.
    if (flags & SWP_HIDEWINDOW)
        ShowComposed(hwnd, w, SW_HIDE);
    else if (flags & SWP_SHOWWINDOW)
        ShowComposed(hwnd, w, (flags & SWP_NOACTIVATE) ? SW_SHOWNA : SW_SHOW);
    if (!Live(hwnd))
        return TRUE;
    // The messages go out last, when rectangle, order and visibility are final. Each handler may
    // destroy the window, so the size message checks again.
    if (moved)
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(w->rect.left, w->rect.top));
    if (sized && Live(hwnd)) {
        w->reportedWidth = w->rect.right - w->rect.left;
        w->reportedHeight = w->rect.bottom - w->rect.top;
        SendMessage(hwnd, WM_SIZE, SIZE_RESTORED, MAKELPARAM(w->reportedWidth, w->reportedHeight));
    }
    return TRUE;
}

} // namespace

BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    if (w->parent || w->owner)
        return SetComposedPos(hwnd, w, insertAfter, x, y, cx, cy, flags);
    // This is where a style set through SetWindowLongPtr reaches the SDL frame.
    if (flags & SWP_FRAMECHANGED) {
        if (w->sdl)
            SDL_SetWindowBordered(w->sdl, Bordered(w->style) ? SDL_TRUE : SDL_FALSE);
    }
    if (!(flags & SWP_NOSIZE)) {
        cx = std::max(cx, 1);
        cy = std::max(cy, 1);
        if (w->sdl)
            SDL_SetWindowSize(w->sdl, cx, cy);
        // The stored rectangle is updated even without an SDL window, which is what makes moving
        // and sizing work headless.
        w->rect.right = w->rect.left + cx;
        w->rect.bottom = w->rect.top + cy;
    }
    if (!(flags & SWP_NOMOVE)) {
        if (w->sdl)
            SDL_SetWindowPosition(w->sdl, x, y);
        int width = w->rect.right - w->rect.left;
        int height = w->rect.bottom - w->rect.top;
        w->rect = {x, y, x + width, y + height};
    }
    // Reads back the values SDL holds, when both the size and the position were given.
    if (w->sdl && !(flags & (SWP_NOSIZE | SWP_NOMOVE)))
        SyncRect(w);
    if (flags & SWP_HIDEWINDOW) {
        ShowWindow(hwnd, SW_HIDE);
    } else if (flags & SWP_SHOWWINDOW) {
        w->visible = true;
        if (w->sdl)
            SDL_ShowWindow(w->sdl);
        if (!(flags & SWP_NOACTIVATE))
            Activate(hwnd);
    }
    // Comes last, after the position and visibility are settled. A minimised window gets its size
    // when it is restored.
    if (!(flags & SWP_NOSIZE) && Live(hwnd) && !w->minimized)
        ReportSize(w, true);
    return TRUE;
}

LONG_PTR GetWindowLongPtr(HWND hwnd, int index)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWL_STYLE: {
        // The stored style lacks the state bits, so they are added from the current fields.
        DWORD style = w->style;
        if (w->visible)
            style |= WS_VISIBLE;
        if (w->minimized)
            style |= WS_MINIMIZE;
        if (!w->enabled)
            style |= WS_DISABLED;
        return static_cast<LONG>(style);
    }
    case GWL_EXSTYLE:
        return static_cast<LONG>(w->exStyle);
    case GWLP_WNDPROC:
        return reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
        return reinterpret_cast<LONG_PTR>(w->instance);
    case GWLP_HWNDPARENT:
        return reinterpret_cast<LONG_PTR>(w->parent ? w->parent : w->owner);
    case GWLP_ID:
        return w->id;
    case GWLP_USERDATA:
        return w->userData;
    default: {
        LONG_PTR value = 0;
        // Other indexes belong to dialogs. The last argument is false to read and true to write;
        // value stays 0 if nothing fills it in.
        DialogValue(hwnd, index, &value, false);
        return value;
    }
    }
}

LONG_PTR SetWindowLongPtr(HWND hwnd, int index, LONG_PTR value)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return 0;
    // Read before the switch changes anything, since the old value is the result.
    LONG_PTR previous = GetWindowLongPtr(hwnd, index);
    switch (index) {
    case GWL_STYLE:
        // The frame follows at the next SetWindowPos with SWP_FRAMECHANGED.
        w->style = static_cast<DWORD>(value) & ~(WS_VISIBLE | WS_MINIMIZE | WS_DISABLED);
        break;
    case GWL_EXSTYLE:
        w->exStyle = static_cast<DWORD>(value);
        break;
    case GWLP_WNDPROC:
        // A window must keep a procedure to call, so null is refused and the old one stays.
        if (!value)
            return 0;
        w->proc = reinterpret_cast<WNDPROC>(value);
        break;
    case GWLP_HINSTANCE:
        w->instance = reinterpret_cast<HINSTANCE>(value);
        break;
    case GWLP_ID:
        w->id = static_cast<int>(value);
        break;
    case GWLP_USERDATA:
        w->userData = value;
        break;
    default:
        if (!DialogValue(hwnd, index, &value, true))
            return 0;
        break;
    }
    return previous;
}

LONG GetWindowLong(HWND hwnd, int index)
{
    // Pointers do not fit: those are for GetWindowLongPtr only.
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT)
        return 0;
    return static_cast<LONG>(GetWindowLongPtr(hwnd, index));
}

LONG SetWindowLong(HWND hwnd, int index, LONG value)
{
    if (index == GWLP_WNDPROC || index == GWLP_HINSTANCE || index == GWLP_HWNDPARENT)
        return 0;
    return static_cast<LONG>(SetWindowLongPtr(hwnd, index, value));
}

LRESULT CallWindowProc(WNDPROC proc, HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!proc)
        return 0;
    // Calls the given procedure directly and not the window's current one, so a replacement
    // procedure can pass messages on to the one it replaced.
    return proc(hwnd, message, wParam, lParam);
}

BOOL GetClientRect(HWND hwnd, RECT* rect)
{
    if (!rect)
        return FALSE;
    // Must come before Live, which does not know the desktop handle because it is not in g_live.
    if (hwnd == reinterpret_cast<HWND>(&g_desktop)) {
        *rect = {0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
        return TRUE;
    }
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Asks SDL now, as move and size events may still be waiting in its queue.
    SyncRect(w);
    *rect = {0, 0, w->rect.right - w->rect.left, w->rect.bottom - w->rect.top};
    return TRUE;
}

BOOL GetWindowRect(HWND hwnd, RECT* rect)
{
    if (!rect)
        return FALSE;
    // The desktop starts at 0,0, so its client and screen rectangles are the same.
    if (hwnd == reinterpret_cast<HWND>(&g_desktop))
        return GetClientRect(hwnd, rect);
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    SyncRect(w);
    *rect = ScreenRect(hwnd);
    return TRUE;
}

BOOL AdjustWindowRect(RECT* rect, DWORD style, BOOL menu)
{
    // The frame is outside the window's rectangle (see CreateWindowEx).
    return rect ? TRUE : FALSE;
}

BOOL IsIconic(HWND hwnd)
{
    return WindowIsMinimized(hwnd) ? TRUE : FALSE;
}

HWND GetDesktopWindow()
{
    return reinterpret_cast<HWND>(&g_desktop);
}

int GetSystemMetrics(int index)
{
    if (index != SM_CXSCREEN && index != SM_CYSCREEN)
        return 0;
    // Asking for the screen size may start video. If that fails, or the display mode cannot be
    // read, the headless size is the answer.
    if (WindowVideoInit()) {
        SDL_DisplayMode mode;
        if (SDL_GetDesktopDisplayMode(0, &mode) == 0)
            return index == SM_CXSCREEN ? mode.w : mode.h;
    }
    return index == SM_CXSCREEN ? g_headlessDesktopWidth : g_headlessDesktopHeight;
}

void WindowSetHeadlessDesktop(int width, int height)
{
    g_headlessDesktopWidth = width;
    g_headlessDesktopHeight = height;
}

BOOL SetForegroundWindow(HWND hwnd)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return FALSE;
    // Children cannot come to the foreground by themselves.
    if (w->parent)
        return FALSE;
    if (w->sdl)
        SDL_RaiseWindow(w->sdl);
    if (w->owner) {
        RaiseInZOrder(hwnd);
        MarkComposeDirty();
        // An owned window is drawn inside its root, so the root's SDL window has to come forward
        // for it to be seen.
        if (SDL_Window* root = WindowToSdl(RootOf(hwnd)))
            SDL_RaiseWindow(root);
    }
    Activate(hwnd);
    return TRUE;
}

HWND SetActiveWindow(HWND hwnd)
{
    HWND previous = g_active;
    // A null or dead handle changes nothing and still returns the current active window.
    if (Live(hwnd))
        Activate(hwnd);
    return previous;
}

HWND GetActiveWindow()
{
    return Live(g_active) ? g_active : nullptr;
}

HWND SetCapture(HWND hwnd)
{
    HWND previous = g_capture;
    if (!Live(hwnd))
        return previous;
    g_capture = hwnd;
    // Lets mouse events keep coming while the pointer is outside the SDL window.
    if (VideoUp())
        SDL_CaptureMouse(SDL_TRUE);
    return previous;
}

BOOL ReleaseCapture()
{
    // SDL is called only if a capture was recorded, so releasing twice does no harm.
    if (g_capture && VideoUp())
        SDL_CaptureMouse(SDL_FALSE);
    g_capture = nullptr;
    return TRUE;
}

HWND GetCapture()
{
    return Live(g_capture) ? g_capture : nullptr;
}

namespace window_detail {

std::string ResourcePicture(HINSTANCE instance, const char* kind, const char* name)
{
    // Resources are known by number here: the name must be an integer disguised as a pointer, and
    // real strings give an empty path.
    if (!name || !IS_INTRESOURCE(name) || !instance)
        return {};
    char program[4096];
    DWORD n = GetModuleFileName(nullptr, program, sizeof program);
    // A length that fills the buffer means the path was cut off, so it is not used.
    if (n == 0 || n >= sizeof program)
        return {};
    std::string path(program, n);
    // Keeps the directory with its slash. Without a slash, npos + 1 wraps to 0 and the whole name
    // is erased, leaving a relative path.
    path.erase(path.find_last_of('/') + 1);
    char file[48];
    // Kind "icon" with number 101 gives res/icon101.bmp beside the program.
    std::snprintf(file, sizeof file, "res/%s%u.bmp", kind, static_cast<unsigned>(reinterpret_cast<std::uintptr_t>(name)));
    path += file;
    // Opened just to see whether it exists, so callers can take an empty path as no such resource.
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    std::fclose(f);
    return path;
}

SDL_Surface* LoadKeyedPicture(const std::string& path)
{
    SDL_Surface* picture = SDL_LoadBMP(path.c_str());
    if (!picture)
        return nullptr;
    // Magenta becomes transparent in the converted copy.
    SDL_SetColorKey(picture, SDL_TRUE, SDL_MapRGB(picture->format, 0xFF, 0x00, 0xFF));
    SDL_Surface* keyed = SDL_ConvertSurfaceFormat(picture, SDL_PIXELFORMAT_ARGB8888, 0);
    // The original is freed whether or not the conversion worked. The caller owns the returned
    // copy, which is null on failure.
    SDL_FreeSurface(picture);
    return keyed;
}

} // namespace window_detail

HICON LoadIcon(HINSTANCE instance, const char* name)
{
    const std::string path = ResourcePicture(instance, "icon", name);
    if (path.empty())
        return nullptr;
    // Icons live as long as the process, as resources do.
    static std::vector<std::unique_ptr<HICON__>> icons;
    // The same picture gives the same handle, so its surface is loaded once. Handles stay valid as
    // the vector grows, because it holds pointers.
    for (const auto& icon : icons)
        if (icon->path == path)
            return icon.get();
    icons.push_back(std::make_unique<HICON__>());
    // Only the path is stored; CreateWindowEx loads the picture when a window first uses it.
    icons.back()->path = path;
    return icons.back().get();
}
