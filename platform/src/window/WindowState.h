// The window family's shared state: what stands behind a window handle, and
// the calls its parts make of each other. Private to src/window.
#pragma once

#include "WindowInternal.h"

#include "../gdi/GdiObjects.h"

#include <platform/dialog.h>

#include <memory>
#include <string>
#include <vector>

struct SDL_Window;
struct SDL_WindowEvent;
struct SDL_Surface;

// What a control class or a dialog keeps in its window.
struct WindowExtra {
    virtual ~WindowExtra() = default;
};

struct HWND__ {
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR classCursor = nullptr;
    HBRUSH classBrush = nullptr;
    std::string className; // lower case
    DWORD style = 0;
    DWORD exStyle = 0;
    // Client area: on the desktop for a top-level window (kept here for
    // windows without a display), in the parent's client area for a child.
    RECT rect{};
    HWND parent = nullptr; // children only
    HWND owner = nullptr;  // top-level windows made with a parent
    std::vector<HWND> children; // in creation (tab) order; the first is on top
    std::string text;
    int id = 0;
    LONG_PTR userData = 0;
    HFONT font = nullptr;
    bool enabled = true;
    std::unique_ptr<WindowExtra> extra; // the control's or dialog's state
    HWND lastPopup = nullptr;

    // Painting: the part of the client area to paint, and whether WM_PAINT
    // was handed out for it already.
    bool invalid = false;
    bool erase = false;
    bool paintSent = false;
    RECT update{};
    // Top-level windows without an SDL window, and the GDI layer of one with
    // it: the pixels the window shows, 0x00RRGGBB, top row first.
    std::vector<std::uint32_t> pixels;
    int pixelWidth = 0;
    int pixelHeight = 0;
    bool layer = false; // an SDL window's pixels are in use (drawn into since its last frame)
    std::unique_ptr<gdi::RegionShape> region; // window coordinates
    // Last size reported by WM_SIZE, so a size change is told once.
    int reportedWidth = -1;
    int reportedHeight = -1;
    SDL_Window* sdl = nullptr;
    bool alive = true;
    bool visible = false;
    bool minimized = false;
};

namespace window_detail {

// True on the thread that made the first window: only it reads SDL events.
bool OnMainThread();
bool VideoUp();

HWND__* Live(HWND hwnd);
// Every live window, for messages sent to all of them.
void ForEachWindow(void (*fn)(HWND, void*), void* user);

// Posts to the end of the queue; from the pump and from PostMessage.
void Enqueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// Drops every queued message for a destroyed window.
void DropMessagesFor(HWND hwnd);

// Reads SDL's events and turns them into queued messages.
void PumpEvents();
void TranslateWindowEvent(const SDL_WindowEvent& event);

// Where input goes when SDL names no window of ours, and the capture.
HWND ActiveOrNull();
HWND CaptureOrNull();

const WindowInputObserver* InputObserver();

// The application became active or inactive.
void SetAppActive(bool active, bool send);
void OnWindowGone(HWND hwnd);

// Applies the current cursor and the display count to SDL.
void ApplyCursor();
// The cursor position as last seen on the main thread, for posted messages.
POINT LastCursorPos();
// A place the pointer was seen at or warped to (screen pixels), and whether
// there has been one.
void NoteCursorPos(POINT screen);
bool CursorPosSeen();

// The key state as of the last message taken from the queue.
void NoteKeyMessage(UINT message, WPARAM vk, LPARAM lParam);

std::string Lower(const char* text);

// WM_GETTEXT's answer: text into out (size characters with the terminator).
LRESULT CopyText(const std::string& text, WPARAM size, LPARAM out);

// KELVOR_AUTOMATED=1: nothing may wait for a person.
bool Automated();

// The classes BUTTON, STATIC, EDIT, LISTBOX and SCROLLBAR, and the dialogs'
// own; registered once, when a class is first not found.
void RegisterSystemClasses();

// --- the tree and composition
// A top-level window: no SDL window of its own when it was made with a parent.
bool Composed(const HWND__* w);
// The top-level window a window belongs to (itself when it is one).
HWND TopLevel(HWND hwnd);
// The window with an SDL window (or without a parent) at the end of the owner chain.
HWND RootOf(HWND hwnd);
// The client area in screen coordinates.
RECT ScreenRect(HWND hwnd);
// Whether the window and every parent are shown.
bool ReallyVisible(HWND hwnd);
// Composed top-level windows from the bottom to the top.
const std::vector<HWND>& ZOrder();
void RaiseInZOrder(HWND hwnd);
void RemoveFromZOrder(HWND hwnd);
// The window under a point in the root's client area, for the mouse: the
// top-most composed window whose region holds the point, then its deepest
// enabled child there; the root itself when no composed window is there; null
// when the point falls on a disabled window.
HWND HitTest(HWND root, POINT client);

// Something shown changed: the next modal loop pass shows the picture again.
void MarkComposeDirty();
bool TakeComposeDirty();
// The window's pixels, sized to its client area (the layer of an SDL window
// is seeded from its last frame).
void EnsurePixels(HWND hwnd);
// The root's frame was replaced by a new one (the game presented).
void DropLayer(HWND root);
// Sends WM_PAINT to every window that needs it, parents first.
void PaintAll();
// The next window waiting for WM_PAINT (which it is then marked as having
// been sent), or null.
HWND NextToPaint();
// The composed picture of a root, and showing it on its SDL window.
bool Compose(HWND root, std::vector<std::uint32_t>& out, int& width, int& height);
void PresentRoot(HWND root);

// --- timers
// A WM_TIMER that is due, taken out and rescheduled.
bool TakeDueTimer(MSG* msg);
// Milliseconds until the next timer is due (-1: none).
int NextTimerDelay();
void DropTimersFor(HWND hwnd);
// Waits until something is posted, or at most ms (< 0: without end); at once
// when anything waits already and the caller takes any message.
void WaitForWork(int ms, bool anyMessage = true);

// --- dialogs: the values a dialog keeps at index >= 0 (DWLP_MSGRESULT ...);
// false when the window is no dialog or the index is none of them.
bool DialogValue(HWND hwnd, int index, LONG_PTR* value, bool set);

// --- focus
void OnFocusWindowGone(HWND hwnd);
HWND FocusOrNull();

// The program folder's "res/<kind><id>.bmp" for a module's resource id;
// empty when the file is missing or the name is no id of a module.
std::string ResourcePicture(HINSTANCE instance, const char* kind, const char* name);
// A BMP as 32-bit ARGB with magenta transparent; null when unreadable.
SDL_Surface* LoadKeyedPicture(const std::string& path);

} // namespace window_detail
