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
#include <vector>
#include <mutex>

using namespace window_detail;

namespace {

// Collects messages in one deque, from Enqueue on any thread and from SDL events that PumpEvents
// translates on the main thread. PeekMessage pumps, searches the deque with Take, and then asks
// TakeGenerated for paint and timer messages; GetMessage repeats this and sleeps in WaitForWork
// between tries. The program then passes each message to TranslateMessage, which may put a
// character at the front, and to DispatchMessage, which calls the window procedure or timer
// callback. g_queueMutex guards the deque, the post count and the quit state; timers and taken key
// state have no lock and belong to the main thread.
std::mutex g_queueMutex;
std::condition_variable g_queueChanged;
std::deque<MSG> g_queue;
// Raised with every message added, so that WaitForWork can tell a new arrival from messages that
// were already waiting.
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

struct Timer {
    HWND hwnd;
    UINT_PTR id;
    UINT elapse;
    TIMERPROC proc;
    // In timeGetTime milliseconds, which wrap around; compare it through Due and not with a plain
    // less-than.
    DWORD due;
};
std::vector<Timer> g_timers; // main thread only
UINT_PTR g_nextTimerId = 1;

bool Due(DWORD due, DWORD now)
{
    // The signed difference survives the wrap: due 0xFFFFFFF0 and now 0x10 differ by 32, so the
    // timer is due. This holds for gaps below 2^31 ms.
    return static_cast<std::int32_t>(now - due) >= 0;
}

bool Matches(const MSG& m, HWND hwnd, UINT filterMin, UINT filterMax)
{
    if (hwnd && m.hwnd != hwnd)
        return false;
    // Both limits zero means no filter; otherwise the range includes both ends.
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

// The window that gets the mouse, with the position in its client area:
// the capture, else the window under the point.
HWND MouseTargetIn(HWND over, POINT inOver, POINT* client)
{
    POINT screen = inOver;
    if (over)
        ClientToScreen(over, &screen);
    // Noted before a target is looked for, so the position is kept even if no window takes the
    // event, and messages queued afterwards carry it.
    NoteCursorPos(screen);
    HWND target = CaptureOrNull();
    if (!target && over)
        target = HitTest(RootOf(over), inOver);
    if (!target)
        return nullptr;
    *client = screen;
    ScreenToClient(target, client);
    return target;
}

HWND MouseTarget(Uint32 windowID, int x, int y, POINT* client)
{
    return MouseTargetIn(WindowFromSdl(SDL_GetWindowFromID(windowID)), POINT{x, y}, client);
}

// Keys go to the focus window, else to the active one, else to the SDL window.
HWND KeyTarget(HWND sdlWindow)
{
    if (HWND focus = FocusOrNull())
        return focus;
    HWND active = ActiveOrNull();
    if (active && IsWindow(active) && GetParent(active))
        return active;
    return sdlWindow ? sdlWindow : active;
}

void EnqueueKey(HWND hwnd, WPARAM vk, bool down, DWORD l, bool altHeld)
{
    // With Alt held (and for Alt and F10 themselves) keys are system keys.
    bool alt = altHeld || vk == VK_MENU || vk == VK_F10;
    // Bit 29 of a key message's lParam says that Alt was down.
    if (altHeld)
        l |= 1u << 29;
    UINT message = alt ? (down ? WM_SYSKEYDOWN : WM_SYSKEYUP) : (down ? WM_KEYDOWN : WM_KEYUP);
    Enqueue(hwnd, message, vk, static_cast<LPARAM>(l));
}

void EnqueueMouse(HWND target, UINT message, POINT p)
{
    if (message == WM_MOUSEMOVE) {
        // The cursor request goes in ahead of the move, so the window sets its shape before it
        // handles the new position.
        Enqueue(target, WM_SETCURSOR, reinterpret_cast<WPARAM>(target), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        Enqueue(target, WM_MOUSEMOVE, MouseKeys(), MAKELPARAM(p.x, p.y));
        return;
    }
    Enqueue(target, message, MouseKeys(), MAKELPARAM(p.x, p.y));
}

// The keys as the events are read, for GetAsyncKeyState.
std::atomic<bool> g_asyncDown[256];
std::atomic<bool> g_asyncPressed[256];

void TranslateKey(const SDL_KeyboardEvent& e)
{
    KeyCodes codes = KeyFromScancode(e.keysym.scancode);
    if (!codes.vk)
        return;
    // The asynchronous state is updated before a target window is looked for, so it is right even
    // if no window gets the key.
    if (e.type == SDL_KEYDOWN) {
        if (!e.repeat)
            g_asyncPressed[codes.vk] = true;
        g_asyncDown[codes.vk] = true;
    } else {
        g_asyncDown[codes.vk] = false;
    }
    HWND hwnd = KeyTarget(WindowFromSdl(SDL_GetWindowFromID(e.windowID)));
    if (!hwnd)
        return;
    bool down = e.type == SDL_KEYDOWN;
    // The observer hears the first press and the release, but no auto-repeats.
    if (const WindowInputObserver* o = InputObserver(); o && o->key && !e.repeat)
        o->key(codes.dik, down, timeGetTime());
    // The low word is a repeat count of 1, the scan code starts at bit 16 and bit 24 marks an
    // extended key: a dik of 0xC8 gives 0x01480001.
    DWORD l = 1 | (static_cast<DWORD>(codes.dik & 0x7F) << 16);
    if (codes.dik & 0x80)
        l |= 1u << 24;
    // Bit 30 says the key was down before, bit 31 that it is going up. A release sets both, a
    // repeat only the first.
    if (!down)
        l |= (1u << 30) | (1u << 31);
    else if (e.repeat)
        l |= 1u << 30;
    EnqueueKey(hwnd, codes.vk, down, l, (e.keysym.mod & KMOD_ALT) != 0);
}

void TranslateMouseButton(const SDL_MouseButtonEvent& e)
{
    bool down = e.type == SDL_MOUSEBUTTONDOWN;
    if (const WindowInputObserver* o = InputObserver(); o && o->mouseButton) {
        // Indexed by SDL's button number, so left is reported as 0, right as 1 and middle as 2.
        // Higher numbers fall outside the table and are not reported.
        static constexpr int kButtons[] = {-1, 0, 2, 1}; // SDL's left, middle, right
        int button = e.button < std::size(kButtons) ? kButtons[e.button] : -1;
        if (button >= 0)
            o->mouseButton(button, down, timeGetTime());
    }
    // The middle button reaches only the observer; no window message is made for it.
    if (e.button != SDL_BUTTON_LEFT && e.button != SDL_BUTTON_RIGHT)
        return;
    bool left = e.button == SDL_BUTTON_LEFT;
    WPARAM bit = left ? MK_LBUTTON : MK_RBUTTON;
    // Changed before the message is built, so a button-down message includes its own bit in wParam
    // and a button-up message does not.
    g_buttons = down ? (g_buttons | bit) : (g_buttons & ~bit);
    POINT p;
    HWND hwnd = MouseTarget(e.windowID, e.x, e.y, &p);
    if (!hwnd)
        return;
    UINT message = left ? (down ? WM_LBUTTONDOWN : WM_LBUTTONUP) : (down ? WM_RBUTTONDOWN : WM_RBUTTONUP);
    EnqueueMouse(hwnd, message, p);
}

void TranslateMouseMotion(const SDL_MouseMotionEvent& e)
{
    if (const WindowInputObserver* o = InputObserver(); o && o->mouseMove)
        o->mouseMove(e.xrel, e.yrel, timeGetTime());
    POINT p;
    HWND hwnd = MouseTarget(e.windowID, e.x, e.y, &p);
    if (!hwnd)
        return;
    EnqueueMouse(hwnd, WM_MOUSEMOVE, p);
}

void TranslateWheel(const SDL_MouseWheelEvent& e)
{
    int x = 0, y = 0;
    SDL_GetMouseState(&x, &y);
    POINT p;
    HWND hwnd = MouseTarget(e.windowID, x, y, &p);
    if (!hwnd || e.y == 0)
        return;
    // The wheel goes to the focus window, as the platform has it.
    if (HWND focus = FocusOrNull())
        hwnd = focus;
    // The turn goes in the high word as a signed 16-bit value: one notch back is -120, stored as
    // 0xFF88. Unlike the other mouse messages, lParam holds screen coordinates.
    WPARAM w = MouseKeys() | (static_cast<WPARAM>(static_cast<WORD>(e.y * WHEEL_DELTA)) << 16);
    Enqueue(hwnd, WM_MOUSEWHEEL, w, MAKELPARAM(g_lastCursorX.load(), g_lastCursorY.load()));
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
    case SDL_MOUSEWHEEL:
        TranslateWheel(e.wheel);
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
    if (g_quit && !hwnd && !filterMin && !filterMax) {
        *msg = MSG{nullptr, WM_QUIT, static_cast<WPARAM>(static_cast<std::intptr_t>(g_quitCode)), 0,
                   timeGetTime(), LastCursorPos()};
        // A peek that does not remove leaves the flag set, so the quit message is still there for
        // the next call.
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
    // Time and position are those of the post, not of the moment the message is taken.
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

bool TakeDueTimer(MSG* msg)
{
    DWORD now = timeGetTime();
    for (Timer& t : g_timers) {
        if (!Due(t.due, now))
            continue;
        // However late, one message, and the next one a full period later.
        t.due = now + t.elapse;
        *msg = MSG{t.hwnd, WM_TIMER, t.id, reinterpret_cast<LPARAM>(t.proc), now, LastCursorPos()};
        // The one served goes last, so timers take turns.
        Timer served = t;
        // Erasing shifts the vector and makes t and the loop's iterators invalid; hence the copy
        // made before, and the return right after.
        std::erase_if(g_timers, [&](const Timer& x) { return x.hwnd == served.hwnd && x.id == served.id; });
        g_timers.push_back(served);
        return true;
    }
    return false;
}

int NextTimerDelay()
{
    // -1 means that no timer is running, which WaitForWork reads as a wait without a time limit; 0
    // means one is due now.
    if (g_timers.empty())
        return -1;
    DWORD now = timeGetTime();
    int best = -1;
    for (const Timer& t : g_timers) {
        int d = Due(t.due, now) ? 0 : static_cast<int>(t.due - now);
        if (best < 0 || d < best)
            best = d;
    }
    return best;
}

void DropTimersFor(HWND hwnd)
{
    std::erase_if(g_timers, [hwnd](const Timer& t) { return t.hwnd == hwnd; });
}

LRESULT CopyText(const std::string& text, WPARAM size, LPARAM out)
{
    auto* buffer = reinterpret_cast<char*>(out);
    if (!buffer || size == 0)
        return 0;
    // The size includes the terminator: "Hello" into 4 bytes stores "Hel" and returns 3.
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    text.copy(buffer, n);
    buffer[n] = 0;
    return static_cast<LRESULT>(n);
}

void WaitForWork(int ms, bool anyMessage)
{
    std::unique_lock<std::mutex> lock(g_queueMutex);
    // What waits already is work only for a caller that takes any message.
    if (anyMessage && (!g_queue.empty() || g_quit))
        return;
    // Waiting for the count to change, and not for a filled queue, lets a filtered caller sleep
    // while messages it did not ask for stay queued.
    std::uint64_t seen = g_posts;
    auto woken = [&] { return g_posts != seen || g_quit; };
    if (ms < 0)
        g_queueChanged.wait(lock, woken);
    else
        g_queueChanged.wait_for(lock, std::chrono::milliseconds(ms), woken);
}

void PumpEvents()
{
    // SDL events are read on the main thread alone; a call from another thread sees just what is
    // already queued.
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
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) {
        // Only a press that follows a release flips Caps Lock; auto-repeat would otherwise toggle
        // it back and forth.
        if (vk == VK_CAPITAL && !g_keyDown[vk])
            g_capsLock = !g_capsLock;
        g_keyDown[vk] = true;
    } else if (message == WM_KEYUP || message == WM_SYSKEYUP) {
        g_keyDown[vk] = false;
    }
}

} // namespace window_detail

// WM_PAINT and WM_TIMER are made when asked for, after everything posted.
bool TakeGenerated(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, bool remove)
{
    // Handing out a paint or a timer changes its state, so a peek without PM_REMOVE reports
    // neither.
    if (!OnMainThread() || !remove)
        return false;
    bool any = !filterMin && !filterMax;
    if (any || (WM_PAINT >= filterMin && WM_PAINT <= filterMax)) {
        if (HWND h = NextToPaint()) {
            if (!hwnd || h == hwnd) {
                *msg = MSG{h, WM_PAINT, 0, 0, timeGetTime(), LastCursorPos()};
                return true;
            }
            // The paint was not handed out, so the window must not stay marked as if it had been.
            Live(h)->paintSent = false;
        }
    }
    if (any || (WM_TIMER >= filterMin && WM_TIMER <= filterMax)) {
        MSG m;
        if (TakeDueTimer(&m) && (!hwnd || m.hwnd == hwnd)) {
            *msg = m;
            return true;
        }
    }
    return false;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags)
{
    if (!msg)
        return FALSE;
    PumpEvents();
    bool remove = (removeFlags & PM_REMOVE) != 0;
    if (!Take(msg, hwnd, filterMin, filterMax, remove) && !TakeGenerated(msg, hwnd, filterMin, filterMax, remove))
        return FALSE;
    // Key state moves only when a message is removed, so GetKeyState matches the input the program
    // has reached and not the keyboard at this instant.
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
        int timer = OnMainThread() ? NextTimerDelay() : -1;
        bool any = !hwnd && !filterMin && !filterMax;
        // SDL input does not signal the condition variable, so with video up the main thread wakes
        // at least every 2 ms to poll. With a timer 50 ms away it waits 2 ms; without video it
        // waits the full 50, or without limit if there is no timer.
        WaitForWork(VideoUp() && OnMainThread() ? (timer >= 0 ? std::min(timer, 2) : 2) : timer, any);
    }
}

BOOL TranslateMessage(const MSG* msg)
{
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE;
    bool shift = g_keyDown[VK_SHIFT];
    // Ctrl counts only without Alt; with both held the character is looked up as if Ctrl were up.
    bool control = g_keyDown[VK_CONTROL] && !g_keyDown[VK_MENU];
    char c = CharFromKey(msg->wParam, shift, g_capsLock, control);
    if (!c)
        return FALSE;
    // The character is the next message taken, before any later input.
    UINT message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    MSG m{msg->hwnd, message, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam, msg->time, msg->pt};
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
    if (!msg)
        return 0;
    // A timer with a callback bypasses the window procedure, which also lets timers without a
    // window work.
    if (msg->message == WM_TIMER && msg->lParam) {
        reinterpret_cast<TIMERPROC>(msg->lParam)(msg->hwnd, WM_TIMER, msg->wParam, timeGetTime());
        return 0;
    }
    if (!msg->hwnd)
        return 0;
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

LRESULT SendMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Runs the procedure directly on the calling thread, past the queue. A window that no longer
    // lives gives 0.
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
        // The window may be gone after this, so w must not be touched again.
        DestroyWindow(hwnd);
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits are not part of the command: 0xF061 is still matched as 0xF060.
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
        // A child asks its parent first.
        if (w->parent && SendMessage(w->parent, WM_SETCURSOR, wParam, lParam))
            return TRUE;
        // Asked on behalf of a child, the child's own cursor is left to it.
        if (reinterpret_cast<HWND>(wParam) != hwnd)
            return FALSE;
        if (LOWORD(static_cast<std::uintptr_t>(lParam)) == HTCLIENT && w->classCursor) {
            SetCursor(w->classCursor);
            return TRUE;
        }
        return FALSE;
    case WM_NCHITTEST:
        return HTCLIENT;
    case WM_SETTEXT:
        w->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
        return TRUE;
    case WM_GETTEXT:
        return CopyText(w->text, wParam, lParam);
    case WM_GETTEXTLENGTH:
        return static_cast<LRESULT>(w->text.size());
    case WM_SETFONT:
        w->font = reinterpret_cast<HFONT>(wParam);
        // The low word of lParam asks for a redraw with the new font.
        if (LOWORD(static_cast<std::uintptr_t>(lParam)))
            InvalidateRect(hwnd, nullptr, TRUE);
        return 0;
    case WM_GETFONT:
        return reinterpret_cast<LRESULT>(w->font);
    case WM_PAINT: {
        // The pair runs even though nothing is drawn, because a window left invalid would be asked
        // to paint again.
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        // 0 tells the sender that the background was not erased; 1 below says that it was.
        if (!w->classBrush)
            return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wParam), &r, w->classBrush);
        return 1;
    }
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        // Sets the text colours in the control's DC and returns the brush for its background, so
        // both must use the same system colour.
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_BTNFACE));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_BTNFACE));
    }
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
        HDC dc = reinterpret_cast<HDC>(wParam);
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(COLOR_WINDOW));
        return reinterpret_cast<LRESULT>(GetSysColorBrush(COLOR_WINDOW));
    }
    case WM_MOUSEWHEEL:
        // Unhandled wheel turns go up to the parent.
        if (w->parent)
            return SendMessage(w->parent, message, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

BOOL PostMessage(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    // A null window is allowed: the message is queued for the program's own loop, and
    // DispatchMessage ignores it unless it is a timer with a callback.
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
    // Names are compared in lower case, so spellings that differ only in case share one id.
    std::string key = Lower(name);
    std::lock_guard<std::mutex> lock(g_namesMutex);
    auto it = g_names.find(key);
    if (it != g_names.end())
        return it->second;
    // Ids run from 0xC000 to 0xFFFF, 16384 names in all; after that new names get 0, while known
    // ones still resolve.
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

UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc)
{
    if (hwnd && !Live(hwnd))
        return 0;
    if (!hwnd) {
        // Without a window the id passed in is ignored and a fresh one returned, so such a call
        // does not replace an existing timer; the caller needs the returned id for KillTimer.
        id = g_nextTimerId++;
    } else if (id == 0) {
        return 0;
    }
    // A period of 0 would leave the timer due again at the very moment it was served.
    elapse = std::max(elapse, 1u);
    DWORD due = timeGetTime() + elapse;
    for (Timer& t : g_timers)
        if (t.hwnd == hwnd && t.id == id) {
            // The same window and id restart the existing timer with the new period and callback,
            // so a pair is listed only once.
            t = Timer{hwnd, id, elapse, proc, due};
            return id;
        }
    g_timers.push_back(Timer{hwnd, id, elapse, proc, due});
    return id;
}

BOOL KillTimer(HWND hwnd, UINT_PTR id)
{
    auto n = std::erase_if(g_timers, [&](const Timer& t) { return t.hwnd == hwnd && t.id == id; });
    // A WM_TIMER of it may wait in the queue only as made by PeekMessage, never posted.
    return n ? TRUE : FALSE;
}

short GetKeyState(int vk)
{
    if (vk < 0 || vk >= 256)
        return 0;
    short state = g_keyDown[vk] ? static_cast<short>(0x8000) : 0;
    if (vk == VK_CAPITAL && g_capsLock)
        state |= 1;
    return state;
}

void WindowInjectMouse(HWND root, UINT message, int x, int y)
{
    if (!Live(root))
        return;
    WPARAM bit = 0;
    if (message == WM_LBUTTONDOWN || message == WM_LBUTTONUP)
        bit = MK_LBUTTON;
    else if (message == WM_RBUTTONDOWN || message == WM_RBUTTONUP)
        bit = MK_RBUTTON;
    // For other messages, such as a move, bit is 0 and the else branch leaves the held buttons
    // unchanged.
    if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN)
        g_buttons |= bit;
    else
        g_buttons &= ~bit;
    RECT r;
    GetWindowRect(root, &r);
    // Moves the cursor as well, so that GetCursorPos agrees with the injected event.
    SetCursorPos(r.left + x, r.top + y);
    POINT p;
    HWND target = MouseTargetIn(root, POINT{x, y}, &p);
    if (target)
        EnqueueMouse(target, message, p);
}

void WindowInjectKey(WPARAM vk, bool down)
{
    if (vk < 256) {
        // Only a change from up to down counts as a new press, as with SDL events that are not
        // repeats.
        if (down && !g_asyncDown[vk])
            g_asyncPressed[vk] = true;
        g_asyncDown[vk] = down;
    }
    HWND hwnd = KeyTarget(nullptr);
    if (!hwnd)
        return;
    DWORD l = 1;
    if (!down)
        l |= (1u << 30) | (1u << 31);
    // Alt is read from the taken key state: an injected Alt press affects the next key only once
    // its message has been removed from the queue.
    EnqueueKey(hwnd, vk, down, l, g_keyDown[VK_MENU] && vk != VK_MENU);
}

void WindowInjectChar(char c)
{
    // Sends the character alone, with no key messages around it, so the key state does not change.
    if (HWND hwnd = KeyTarget(nullptr))
        Enqueue(hwnd, WM_CHAR, static_cast<WPARAM>(static_cast<unsigned char>(c)), 1);
}

std::int16_t GetAsyncKeyState(int vk)
{
    if (vk < 0 || vk >= 256)
        return 0;
    // Reads and clears in one step, so a press and release between two calls is still reported
    // once: the first call gives 1, the next 0.
    const bool pressed = g_asyncPressed[vk].exchange(false);
    return static_cast<std::int16_t>((g_asyncDown[vk] ? 0x8000 : 0) | (pressed ? 1 : 0));
}
