// The mouse cursor: its shape, its display count and its position. Without a
// display the position is kept here, so tests can set it.
#include "WindowState.h"

#include <SDL.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace window_detail;

struct HCURSOR__ {
    SDL_SystemCursor system;
    SDL_Cursor* sdl = nullptr;
    // A picture cursor of the program's resources; empty for a system one.
    std::string path;
};

namespace {

// The shared system cursors live as long as the process.
HCURSOR__ g_arrow{SDL_SYSTEM_CURSOR_ARROW};
HCURSOR__ g_wait{SDL_SYSTEM_CURSOR_WAIT};
HCURSOR__ g_cross{SDL_SYSTEM_CURSOR_CROSSHAIR};
HCURSOR__ g_hand{SDL_SYSTEM_CURSOR_HAND};

HCURSOR g_current = &g_arrow;
int g_displayCount = 0;
POINT g_virtualPos{};
std::optional<RECT> g_clip;
SDL_Window* g_clipWindow = nullptr;

SDL_Cursor* MakeSdlCursor(const HCURSOR__& cursor)
{
    if (cursor.path.empty())
        return SDL_CreateSystemCursor(cursor.system);
    SDL_Surface* picture = LoadKeyedPicture(cursor.path);
    if (!picture)
        return SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
    SDL_Cursor* made = SDL_CreateColorCursor(picture, 0, 0);
    SDL_FreeSurface(picture);
    return made ? made : SDL_CreateSystemCursor(SDL_SYSTEM_CURSOR_ARROW);
}

POINT Clipped(POINT p)
{
    if (g_clip) {
        p.x = std::clamp(p.x, g_clip->left, std::max(g_clip->left, g_clip->right - 1));
        p.y = std::clamp(p.y, g_clip->top, std::max(g_clip->top, g_clip->bottom - 1));
    }
    return p;
}

} // namespace

namespace window_detail {

void ApplyCursor()
{
    if (!VideoUp())
        return;
    bool shown = g_displayCount >= 0 && g_current;
    if (shown) {
        if (!g_current->sdl)
            g_current->sdl = MakeSdlCursor(*g_current);
        if (g_current->sdl)
            SDL_SetCursor(g_current->sdl);
    }
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace window_detail

HCURSOR LoadCursor(HINSTANCE instance, const char* name)
{
    if (!IS_INTRESOURCE(name))
        return nullptr;
    if (!instance) {
        if (name == IDC_ARROW)
            return &g_arrow;
        if (name == IDC_WAIT)
            return &g_wait;
        if (name == IDC_CROSS)
            return &g_cross;
        if (name == IDC_HAND)
            return &g_hand;
        return nullptr;
    }
    const std::string path = ResourcePicture(instance, "cursor", name);
    if (path.empty())
        return nullptr;
    // Resource cursors live as long as the process.
    static std::vector<std::unique_ptr<HCURSOR__>> cursors;
    for (const auto& c : cursors)
        if (c->path == path)
            return c.get();
    cursors.push_back(std::make_unique<HCURSOR__>(HCURSOR__{SDL_SYSTEM_CURSOR_ARROW, nullptr, path}));
    return cursors.back().get();
}

HCURSOR SetCursor(HCURSOR cursor)
{
    HCURSOR previous = g_current;
    g_current = cursor;
    ApplyCursor();
    return previous;
}

HCURSOR GetCursor()
{
    return g_current;
}

BOOL DestroyCursor(HCURSOR cursor)
{
    // The system cursors are shared and never go away.
    return cursor ? TRUE : FALSE;
}

int ShowCursor(BOOL show)
{
    g_displayCount += show ? 1 : -1;
    ApplyCursor();
    return g_displayCount;
}

BOOL GetCursorPos(POINT* point)
{
    if (!point)
        return FALSE;
    if (!VideoUp()) {
        *point = g_virtualPos;
        return TRUE;
    }
    // Over our windows the place is the one their mouse events or our own
    // warps told last. SDL's global state is a cache that follows raw device
    // motion only: a pointer moved through the test extension (remote
    // desktops, input drivers) leaves it where it was.
    if (CursorPosSeen() && WindowFromSdl(SDL_GetMouseFocus())) {
        *point = LastCursorPos();
        return TRUE;
    }
    int x = 0, y = 0;
    SDL_GetGlobalMouseState(&x, &y);
    *point = {x, y};
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    g_virtualPos = Clipped({x, y});
    if (VideoUp()) {
        SDL_WarpMouseGlobal(g_virtualPos.x, g_virtualPos.y);
        // Seen at once, as the warp's own motion comes only with the next events.
        NoteCursorPos(g_virtualPos);
    }
    return TRUE;
}

BOOL ClipCursor(const RECT* rect)
{
    if (g_clipWindow && VideoUp())
        SDL_SetWindowMouseRect(g_clipWindow, nullptr);
    g_clipWindow = nullptr;
    if (!rect) {
        g_clip.reset();
        return TRUE;
    }
    g_clip = *rect;
    g_virtualPos = Clipped(g_virtualPos);
    // SDL confines within one window: the one that is active.
    HWND window = ActiveOrNull();
    SDL_Window* sdl = window && VideoUp() ? WindowToSdl(window) : nullptr;
    RECT on{};
    if (sdl && GetWindowRect(window, &on)) {
        const SDL_Rect inside{rect->left - on.left, rect->top - on.top, rect->right - rect->left,
                              rect->bottom - rect->top};
        if (SDL_SetWindowMouseRect(sdl, &inside) == 0)
            g_clipWindow = sdl;
    }
    return TRUE;
}

BOOL GetClipCursor(RECT* rect)
{
    if (!rect)
        return FALSE;
    if (g_clip) {
        *rect = *g_clip;
        return TRUE;
    }
    return GetClientRect(GetDesktopWindow(), rect);
}

BOOL ScreenToClient(HWND hwnd, POINT* point)
{
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r))
        return FALSE;
    point->x -= r.left;
    point->y -= r.top;
    return TRUE;
}

BOOL ClientToScreen(HWND hwnd, POINT* point)
{
    RECT r;
    if (!point || !GetWindowRect(hwnd, &r))
        return FALSE;
    point->x += r.left;
    point->y += r.top;
    return TRUE;
}
