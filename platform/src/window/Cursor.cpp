// The mouse cursor: its shape, its display count and its position. Without a
// display the position is kept here, so tests can set it.
#include "WindowState.h"

#include <platform/files.h>

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

using namespace window_detail;

// Keeps the current cursor, a display count, an optional clip rectangle and a stored position, and
// passes them on to SDL while video is up. The load functions hand out HCURSOR__ records that only
// describe a cursor; ApplyCursor has MakeSdlCursor build the SDL one when the record is first
// shown, and caches it there. SetCursor and ShowCursor change the state before they call
// ApplyCursor, so a call made without video is still recorded. Positions noted here are shared
// with the message queue through NoteCursorPos and LastCursorPos.
struct HCURSOR__ {
    SDL_SystemCursor system;
    // Null until the cursor is first shown; a failed build leaves it null, so the next ApplyCursor
    // tries again.
    SDL_Cursor* sdl = nullptr;
    // A picture cursor of the program's resources; empty for a system one.
    std::string path;
    // A cursor read from a file: its picture (0xAARRGGBB, top row first) and hotspot.
    bool fromFile = false;
    int width = 0, height = 0, hotX = 0, hotY = 0;
    std::vector<std::uint32_t> argb;
};

namespace {

// The shared system cursors live as long as the process.
HCURSOR__ g_arrow{SDL_SYSTEM_CURSOR_ARROW};
HCURSOR__ g_wait{SDL_SYSTEM_CURSOR_WAIT};
HCURSOR__ g_cross{SDL_SYSTEM_CURSOR_CROSSHAIR};
HCURSOR__ g_hand{SDL_SYSTEM_CURSOR_HAND};
HCURSOR__ g_ibeam{SDL_SYSTEM_CURSOR_IBEAM};
std::vector<std::unique_ptr<HCURSOR__>> g_fileCursors;

// Compares addresses without reading through the handle, so a handle that was already destroyed is
// simply not found.
bool IsFileCursor(HCURSOR c)
{
    return std::any_of(g_fileCursors.begin(), g_fileCursors.end(), [c](const auto& f) { return f.get() == c; });
}

// Little-endian: bytes 34 12 give 0x1234. The caller must know that both bytes exist.
std::uint16_t Word(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return static_cast<std::uint16_t>(d[at] | (d[at + 1] << 8));
}

std::uint32_t Dword(const std::vector<std::uint8_t>& d, std::size_t at)
{
    return static_cast<std::uint32_t>(Word(d, at)) | (static_cast<std::uint32_t>(Word(d, at + 2)) << 16);
}

// The first image of a .cur file: a DIB of twice the height (colours, then
// the 1-bit AND mask), with the hotspot in its directory entry.
bool ParseCursor(const std::vector<std::uint8_t>& d, HCURSOR__& c)
{
    // A 6-byte header and one 16-byte directory entry must fit; type 2 marks a cursor file, where
    // icons have 1.
    if (d.size() < 6 + 16 || Word(d, 0) != 0 || Word(d, 2) != 2 || Word(d, 4) == 0)
        return false;
    c.hotX = Word(d, 6 + 4);
    c.hotY = Word(d, 6 + 6);
    std::uint32_t size = Dword(d, 6 + 8), offset = Dword(d, 6 + 12);
    // The offset is tested first so that the subtraction cannot wrap. At least 40 bytes of image
    // also cover the header fields read below, the last of which ends at byte 36.
    if (offset >= d.size() || size > d.size() - offset || size < 40)
        return false;
    std::size_t at = offset;
    std::uint32_t header = Dword(d, at);
    auto width = static_cast<std::int32_t>(Dword(d, at + 4));
    auto height2 = static_cast<std::int32_t>(Dword(d, at + 8));
    int bits = Word(d, at + 14);
    std::uint32_t compression = Dword(d, at + 16);
    std::uint32_t used = Dword(d, at + 32);
    if (header < 40 || width <= 0 || width > 256 || height2 <= 0 || height2 > 512 || compression != 0)
        return false;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return false;
    int height = height2 / 2;
    // A count of zero in the header means a full palette, 256 entries at 8 bits. Images of 24 and
    // 32 bits are read without one.
    std::size_t colours = bits <= 8 ? (used ? used : (1u << bits)) : 0;
    std::size_t table = at + header;
    // Rows are padded to whole 32-bit words: 10 pixels of 24 bits are 240 bits, which round up to
    // 8 words or 32 bytes.
    std::size_t xorStride = ((static_cast<std::size_t>(width) * bits + 31) / 32) * 4;
    std::size_t andStride = ((static_cast<std::size_t>(width) + 31) / 32) * 4;
    std::size_t xorAt = table + colours * 4;
    std::size_t andAt = xorAt + xorStride * height;
    // Palette, colours and mask follow one another, so this one test on the end of the mask covers
    // the pixel reads in the loops below.
    if (andAt + andStride * height > offset + size)
        return false;
    c.width = width;
    c.height = height;
    c.argb.assign(static_cast<std::size_t>(width) * height, 0);
    bool anyAlpha = false;
    for (int y = 0; y < height; ++y) {
        int row = height - 1 - y; // bottom-up
        for (int x = 0; x < width; ++x) {
            std::size_t p = xorAt + row * xorStride;
            std::uint32_t rgb = 0, alpha = 0xFF;
            if (bits == 32) {
                std::size_t q = p + x * 4;
                rgb = d[q] | (d[q + 1] << 8) | (d[q + 2] << 16);
                alpha = d[q + 3];
                anyAlpha |= alpha != 0;
            } else if (bits == 24) {
                std::size_t q = p + x * 3;
                rgb = d[q] | (d[q + 1] << 8) | (d[q + 2] << 16);
            } else {
                // The leftmost pixel sits in the highest bits: at 4 bits x = 0 is shifted by 4 and
                // x = 1 by 0; at 1 bit x = 0 is shifted by 7.
                int index = bits == 8 ? d[p + x] : bits == 4 ? (d[p + x / 2] >> (x % 2 ? 0 : 4)) & 0xF
                                                             : (d[p + x / 8] >> (7 - x % 8)) & 1;
                std::size_t e = table + static_cast<std::size_t>(index) * 4;
                // The palette may be shorter than the bit depth allows; an index past its end
                // stays black.
                if (static_cast<std::size_t>(index) < colours)
                    rgb = d[e] | (d[e + 1] << 8) | (d[e + 2] << 16);
            }
            bool clear = (d[andAt + row * andStride + x / 8] >> (7 - x % 8)) & 1;
            if (bits != 32 && clear)
                alpha = rgb ? 0xFF : 0; // inverting pixels show as their colour
            c.argb[static_cast<std::size_t>(y) * width + x] = (alpha << 24) | rgb;
        }
    }
    // A 32-bit image without alpha uses its mask.
    if (bits == 32 && !anyAlpha)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                int row = height - 1 - y;
                bool clear = (d[andAt + row * andStride + x / 8] >> (7 - x % 8)) & 1;
                // Every alpha is still zero here, so OR is enough to make the unmasked pixels
                // opaque, and the masked ones stay transparent.
                if (!clear)
                    c.argb[static_cast<std::size_t>(y) * width + x] |= 0xFF000000u;
            }
    // SDL refuses a hotspot outside the picture, so 40 in a picture 32 wide becomes 31.
    c.hotX = std::min(c.hotX, width - 1);
    c.hotY = std::min(c.hotY, height - 1);
    return true;
}

HCURSOR g_current = &g_arrow;
int g_displayCount = 0;
POINT g_virtualPos{};
std::optional<RECT> g_clip;
SDL_Window* g_clipWindow = nullptr;

SDL_Cursor* MakeSdlCursor(const HCURSOR__& cursor)
{
    if (cursor.fromFile) {
        // The surface borrows these pixels and does not free them; the cast is needed only because
        // SDL takes a non-const pointer.
        auto* pixels = const_cast<std::uint32_t*>(cursor.argb.data());
        SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormatFrom(pixels, cursor.width, cursor.height, 32,
                                                                 cursor.width * 4, SDL_PIXELFORMAT_ARGB8888);
        if (!surface)
            return nullptr;
        SDL_Cursor* made = SDL_CreateColorCursor(surface, cursor.hotX, cursor.hotY);
        SDL_FreeSurface(surface);
        return made;
    }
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
        // Right and bottom are exclusive: a clip from 100 to 300 turns x = 500 into 299. The max
        // keeps the bounds in order for an empty rectangle, as std::clamp requires.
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
    // A count below zero or a null current cursor hides the pointer.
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
        if (name == IDC_IBEAM)
            return &g_ibeam;
        return nullptr;
    }
    const std::string path = ResourcePicture(instance, "cursor", name);
    if (path.empty())
        return nullptr;
    // Resource cursors live as long as the process.
    static std::vector<std::unique_ptr<HCURSOR__>> cursors;
    // The same picture gives the same handle again, so repeated loads neither grow the list nor
    // build a second SDL cursor.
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
    if (!cursor || !IsFileCursor(cursor))
        return cursor ? TRUE : FALSE;
    // The arrow takes over before the free, so g_current is not left pointing at a deleted record.
    if (g_current == cursor) {
        g_current = &g_arrow;
        ApplyCursor();
    }
    if (cursor->sdl)
        SDL_FreeCursor(cursor->sdl);
    // This deletes the record itself, so it has to come after the last use of cursor.
    std::erase_if(g_fileCursors, [cursor](const auto& f) { return f.get() == cursor; });
    return TRUE;
}

HCURSOR LoadCursorFromFile(const char* path)
{
    if (!path)
        return nullptr;
    MappedFile file;
    if (!file.Open(path) || file.Size() > (1u << 20))
        return nullptr;
    std::vector<std::uint8_t> data(file.Data(), file.Data() + file.Size());
    auto c = std::make_unique<HCURSOR__>();
    c->system = SDL_SYSTEM_CURSOR_ARROW;
    c->fromFile = true;
    if (!ParseCursor(data, *c))
        return nullptr;
    g_fileCursors.push_back(std::move(c));
    return g_fileCursors.back().get();
}

int ShowCursor(BOOL show)
{
    // Calls nest: two hides from 0 give -2, and two shows are needed before the pointer is visible
    // again.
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
    // The old confinement is lifted first, since the new one may go to another window or to none.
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
        // SDL wants the rectangle relative to the window: a clip starting at 150 over a window at
        // 100 gives 50.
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
    // The window rectangle's corner serves as the client origin: with the window at 100, screen x
    // = 130 becomes 30. On failure the point is left as it was.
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
