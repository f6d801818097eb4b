// The mouse cursor: its shape, its display count and its position. Without a
// display the position is kept here, so tests can set it.
#include "WindowState.h"

#include <SDL.h>

using namespace window_detail;

struct HCURSOR__ {
    SDL_SystemCursor system;
    SDL_Cursor* sdl = nullptr;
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

} // namespace

namespace window_detail {

void ApplyCursor()
{
    if (!VideoUp())
        return;
    bool shown = g_displayCount >= 0 && g_current;
    if (shown) {
        if (!g_current->sdl)
            g_current->sdl = SDL_CreateSystemCursor(g_current->system);
        if (g_current->sdl)
            SDL_SetCursor(g_current->sdl);
    }
    SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE);
}

} // namespace window_detail

HCURSOR LoadCursor(HINSTANCE instance, const char* name)
{
    // Modules hold no cursor resources, so any instance asks for a system cursor.
    if (!IS_INTRESOURCE(name))
        return nullptr;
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
    if (VideoUp()) {
        int x = 0, y = 0;
        SDL_GetGlobalMouseState(&x, &y);
        *point = {x, y};
    } else {
        *point = g_virtualPos;
    }
    return TRUE;
}

BOOL SetCursorPos(int x, int y)
{
    g_virtualPos = {x, y};
    if (VideoUp())
        SDL_WarpMouseGlobal(x, y);
    return TRUE;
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
