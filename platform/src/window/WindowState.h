// The window family's shared state: what stands behind a window handle, and
// the calls its parts make of each other. Private to src/window.
#pragma once

#include "WindowInternal.h"

#include <string>

struct SDL_Window;
struct SDL_WindowEvent;
struct SDL_Surface;

struct HWND__ {
    WNDPROC proc = nullptr;
    HINSTANCE instance = nullptr;
    HICON icon = nullptr;
    HCURSOR classCursor = nullptr;
    DWORD style = 0;
    DWORD exStyle = 0;
    // Client area on the desktop; kept here for windows without a display.
    RECT rect{};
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

// The program folder's "res/<kind><id>.bmp" for a module's resource id;
// empty when the file is missing or the name is no id of a module.
std::string ResourcePicture(HINSTANCE instance, const char* kind, const char* name);
// A BMP as 32-bit ARGB with magenta transparent; null when unreadable.
SDL_Surface* LoadKeyedPicture(const std::string& path);

} // namespace window_detail
