// The process's one message queue: posted messages from any thread and the
// input read from SDL on the main thread, taken in the order they came.
#include "KeyMap.h"
#include "WindowState.h"

#include <platform/system.h>

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <iterator>
#include <map>
#include <mutex>

using namespace window_detail;

namespace {

std::mutex g_queueMutex;
std::condition_variable g_queueChanged;
std::deque<MSG> g_queue;
std::uint64_t g_posts = 0;
bool g_quit = false;
int g_quitCode = 0;

std::mutex g_namesMutex;
std::map<std::string, UINT> g_names;
UINT g_nextName = 0xC000;

// Key state as of the last key message taken from the queue (main thread).
bool g_keyDown[256];
bool g_capsLock = false;
// Mouse buttons held, as the SDL events told them.
WPARAM g_buttons = 0;
// Written on the main thread, read by posts from any thread.
std::atomic<LONG> g_lastCursorX{0};
std::atomic<LONG> g_lastCursorY{0};
// Whether a mouse event or a warp has told the position yet.
std::atomic<bool> g_cursorSeen{false};

std::atomic<const WindowInputObserver*> g_observer{nullptr};

bool Matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    if ((filterMin || filterMax) && (m.message < filterMin || m.message > filterMax))
        return false;
    return true;
}

WPARAM MouseKeys()
{
    WPARAM keys = g_buttons;
    SDL_Keymod mod = SDL_GetModState();
    if (mod & KMOD_SHIFT)
        keys |= MK_SHIFT;
    if (mod & KMOD_CTRL)
        keys |= MK_CONTROL;
    return keys;
}

// The window that gets the mouse, with the position in its client area.
HWND MouseTarget(Uint32 windowID, int x, int y, POINT* client)
{
    SDL_Window* sdl = SDL_GetWindowFromID(windowID);
    HWND over = WindowFromSdl(sdl);
    POINT screen{x, y};
    if (over)
        ClientToScreen(over, &screen);
    HWND target = CaptureOrNull() ? CaptureOrNull() : over;
    if (!target)
        return nullptr;
    *client = screen;
    ScreenToClient(target, client);
    NoteCursorPos(screen);
    return target;
}

// The keys as the events are read, for GetAsyncKeyState.
std::atomic<bool> g_asyncDown[256];
std::atomic<bool> g_asyncPressed[256];

void TranslateKey(const SDL_KeyboardEvent& e)
{
    KeyCodes codes = KeyFromScancode(e.keysym.scancode);
    if (!codes.vk)
        return;
    if (e.type == SDL_KEYDOWN) {
        if (!e.repeat)
            g_asyncPressed[codes.vk] = true;
        g_asyncDown[codes.vk] = true;
    } else {
        g_asyncDown[codes.vk] = false;
    }
    HWND hwnd = WindowFromSdl(SDL_GetWindowFromID(e.windowID));
    if (!hwnd)
        hwnd = ActiveOrNull();
    if (!hwnd)
        return;
    bool down = e.type == SDL_KEYDOWN;
    if (const WindowInputObserver* o = InputObserver(); o && o->key && !e.repeat)
        o->key(codes.dik, down, timeGetTime());
    DWORD l = 1 | (static_cast<DWORD>(codes.dik & 0x7F) << 16);
    if (codes.dik & 0x80)
        l |= 1u << 24;
    if (!down)
        l |= (1u << 30) | (1u << 31);
    else if (e.repeat)
        l |= 1u << 30;
    Enqueue(hwnd, down ? WM_KEYDOWN : WM_KEYUP, codes.vk, static_cast<LPARAM>(l));
}

void TranslateMouseButton(const SDL_MouseButtonEvent& e)
{
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (const WindowInputObserver* o = InputObserver(); o && o->mouseButton) {
        static constexpr int kButtons[] = {-1, 0, 2, 1}; // SDL's left, middle, right
        int button = e.button < std::size(kButtons) ? kButtons[e.button] : -1;
        if (button >= 0)
            o->mouseButton(button, down, timeGetTime());
    }
    if (e.button != SDL_BUTTON_LEFT && e.button != SDL_BUTTON_RIGHT)
        return;
    bool left = e.button == SDL_BUTTON_LEFT;
    WPARAM bit = left ? MK_LBUTTON : MK_RBUTTON;
    g_buttons = down ? (g_buttons | bit) : (g_buttons & ~bit);
    POINT p;
    HWND hwnd = MouseTarget(e.windowID, e.x, e.y, &p);
    if (!hwnd)
        return;
    UINT message = left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    Enqueue(hwnd, message, MouseKeys(), MAKELPARAM(p.x, p.y));
}

void TranslateMouseMotion(const SDL_MouseMotionEvent& e)
{
    if (const WindowInputObserver* o = InputObserver(); o && o->mouseMove)
        o->mouseMove(e.xrel, e.yrel, timeGetTime());
    POINT p;
    HWND hwnd = MouseTarget(e.windowID, e.x, e.y, &p);
    if (!hwnd)
        return;
    Enqueue(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
    Enqueue(hwnd, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(p.x, p.y));
}

void Translate(const SDL_Event& e)
{
    switch (e.type) {
    case SDL_WINDOWEVENT:
        TranslateWindowEvent(e.window);
        break;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        TranslateKey(e.key);
        break;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
        TranslateMouseButton(e.button);
        break;
    case SDL_MOUSEMOTION:
        TranslateMouseMotion(e.motion);
        break;
    default:
        // SDL_QUIT too: the close button already came as a window event.
        break;
    }
}

BOOL Take(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    for (auto it = g_queue.begin(); it != g_queue.end(); ++it) {
        if (!Matches(*it, hwnd, filterMin, filterMax))
            continue;
        *msg = *it;
        if (remove)
            g_queue.erase(it);
        return TRUE;
    }
    // The quit message comes once nothing else is waiting.
    if (g_quit) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<std::intptr_t>(g_quitCode)), 0,
                   timeGetTime(), LastCursorPos()};
        if (remove)
            g_quit = false;
        return TRUE;
    }
    return FALSE;
}

} // namespace

namespace window_detail {

void Enqueue(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    MSG m{hwnd, message, wParam, lParam, timeGetTime(), LastCursorPos()};
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_queue.push_back(m);
        ++g_posts;
    }
    g_queueChanged.notify_all();
}

void DropMessagesFor(HWND hwnd)
{
    std::lock_guard<std::mutex> lock(g_queueMutex);
    std::erase_if(g_queue, [hwnd](const MSG& m) { return m.hwnd == hwnd; });
}

void PumpEvents()
{
    if (!VideoUp() || !OnMainThread())
        return;
    SDL_Event e;
    while (SDL_PollEvent(&e))
        Translate(e);
}

const WindowInputObserver* InputObserver()
{
    return g_observer.load();
}

POINT LastCursorPos()
{
    return POINT{g_lastCursorX.load(), g_lastCursorY.load()};
}

void NoteCursorPos(POINT screen)
{
    g_lastCursorX = screen.x;
    g_lastCursorY = screen.y;
    g_cursorSeen = true;
}

bool CursorPosSeen()
{
    return g_cursorSeen.load();
}

void NoteKeyMessage(UINT message, WPARAM vk, LPARAM lParam)
{
    if (vk >= 256)
        return;
    if (message == WM_KEYDOWN) {
        if (vk == VK_CAPITAL && !g_keyDown[vk])
            g_capsLock = !g_capsLock;
        g_keyDown[vk] = true;
    } else if (message == WM_KEYUP) {
        g_keyDown[vk] = false;
    }
}

} // namespace window_detail

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    PumpEvents();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!Take(msg, hwnd, filterMin, filterMax, remove))
        return FALSE;
    if (remove && OnMainThread())
        NoteKeyMessage(msg->message, msg->wParam, msg->lParam);
    return TRUE;
}

BOOL GetMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (!msg)
        return FALSE;
    for (;;) {
        if (PeekMessage(msg, hwnd, filterMin, filterMax, PM_REMOVE))
            return msg->message == WM_QUIT ? FALSE : TRUE;
        std::unique_lock<std::mutex> lock(g_queueMutex);
        std::uint64_t seen = g_posts;
        auto woken = [&] { return g_posts != seen || g_quit; };
        // SDL cannot wake us, so while it may have events we look again soon.
        if (VideoUp() && OnMainThread())
            g_queueChanged.wait_for(lock, std::chrono::milliseconds(2), woken);
        else
            g_queueChanged.wait(lock, woken);
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || msg->message != WM_KEYDOWN)
        return FALSE;
    bool shift = g_keyDown[VK_SHIFT];
    bool control = g_keyDown[VK_CONTROL] && !g_keyDown[VK_MENU];
    char c = CharFromKey(msg->wParam, shift, g_capsLock, control);
    if (!c)
        return FALSE;
    // The character is the next message taken, before any later input.
    MSG m{msg->hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam, msg->time, msg->pt};
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_queue.push_front(m);
        ++g_posts;
    }
    g_queueChanged.notify_all();
    return TRUE;
}

LRESULT DispatchMessage(const MSG* msg)
{
    if (!msg || !msg->hwnd)
        return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return 0;
    WNDPROC proc = w->proc;
    if (!proc)
        return DefWindowProc(hwnd, message, wParam, lParam);
    return proc(hwnd, message, wParam, lParam);
}

LRESULT DefWindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    HWND__* w = Live(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_CLOSE:
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        switch (wParam & 0xFFF0) {
        case SC_CLOSE:
            SendMessage(hwnd, WM_CLOSE, 0, 0);
            break;
        case SC_MINIMIZE:
            ShowWindow(hwnd, SW_MINIMIZE);
            break;
        case SC_MAXIMIZE:
            ShowWindow(hwnd, SW_SHOWMAXIMIZED);
            break;
        case SC_RESTORE:
            ShowWindow(hwnd, SW_RESTORE);
            break;
        default:
            break;
        }
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT && w->classCursor) {
            SetCursor(w->classCursor);
            return TRUE;
        }
        return FALSE;
    default:
        return 0;
    }
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (hwnd && !Live(hwnd))
        return FALSE;
    Enqueue(hwnd, message, wParam, lParam);
    return TRUE;
}

void PostQuitMessage(int exitCode)
{
    {
        std::lock_guard<std::mutex> lock(g_queueMutex);
        g_quit = true;
        g_quitCode = exitCode;
        ++g_posts;
    }
    g_queueChanged.notify_all();
}

UINT RegisterWindowMessage(const char* name)
{
    if (!name || !*name)
        return 0;
    std::string key = Lower(name);
    std::lock_guard<std::mutex> lock(g_namesMutex);
    auto it = g_names.find(key);
    if (it != g_names.end())
        return it->second;
    if (g_nextName > 0xFFFF)
        return 0;
    g_names.emplace(key, g_nextName);
    return g_nextName++;
}

void WindowSetInputObserver(const WindowInputObserver* observer)
{
    g_observer = observer;
}

void WindowPumpEvents()
{
    PumpEvents();
}

std::int16_t GetAsyncKeyState(int vk)
{
    if (vk < 0 || vk >= 256)
        return 0;
    const bool pressed = g_asyncPressed[vk].exchange(false);
    return static_cast<std::int16_t>((g_asyncDown[vk] ? 0x8000 : 0) | (pressed ? 1 : 0));
}
