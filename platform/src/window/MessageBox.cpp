// Message boxes: SDL's modal box, or in automated runs only a log line, so
// that nothing ever waits for a person there.
#include "WindowState.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace window_detail;

namespace {

// Turns a box type into SDL buttons and returns the id of the one pressed. MessageBox works out
// the default answer before it shows anything; automated runs, and boxes that SDL fails to show,
// go through LogOnly, which writes the text to stderr, calls the hook if one is set and returns
// that answer. While a real box is up, a DisplayGivenBack object keeps exclusive full-screen
// windows out of that mode.
std::atomic<MessageBoxHook> g_hook{nullptr};

struct Button {
    int id;
    const char* text;
};

// The buttons of a box type, in reading order.
int ButtonsOf(UINT type, Button* out)
{
    switch (type & 0x0F) {
    case MB_OKCANCEL:
        out[0] = {IDOK, "OK"};
        out[1] = {IDCANCEL, "Cancel"};
        return 2;
    case MB_ABORTRETRYIGNORE:
        out[0] = {IDABORT, "Abort"};
        out[1] = {IDRETRY, "Retry"};
        out[2] = {IDIGNORE, "Ignore"};
        return 3;
    case MB_YESNOCANCEL:
        out[0] = {IDYES, "Yes"};
        out[1] = {IDNO, "No"};
        out[2] = {IDCANCEL, "Cancel"};
        return 3;
    case MB_YESNO:
        out[0] = {IDYES, "Yes"};
        out[1] = {IDNO, "No"};
        return 2;
    case MB_RETRYCANCEL:
        out[0] = {IDRETRY, "Retry"};
        out[1] = {IDCANCEL, "Cancel"};
        return 2;
    default:
        out[0] = {IDOK, "OK"};
        return 1;
    }
}

int DefaultIndex(UINT type, int count)
{
    // Bits 8 to 11 hold the default button, counted from 0: 0x100 on a Yes/No box gives 1, which
    // is No. An index past the last button falls back to the first.
    int index = static_cast<int>((type >> 8) & 0x0F);
    return index < count ? index : 0;
}

int LogOnly(const char* caption, const char* text, int answer)
{
    std::fprintf(stderr, "message box: %s: %s\n", caption, text);
    if (MessageBoxHook hook = g_hook.load())
        hook(caption, text);
    return answer;
}

// A native box would lie under a window that holds the display in full
// screen: such windows give the display back while the box is up.
class DisplayGivenBack {
public:
    DisplayGivenBack()
    {
        ForEachWindow(
            [](HWND h, void* user) {
                HWND__* w = Live(h);
                // The desktop full-screen flag contains the plain one plus another bit, so masking
                // with it and comparing picks exclusive full screen alone. A window is recorded
                // only if the switch worked, and the destructor restores just those.
                if (w && w->sdl &&
                    (SDL_GetWindowFlags(w->sdl) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN &&
                    SDL_SetWindowFullscreen(w->sdl, 0) == 0)
                    static_cast<DisplayGivenBack*>(user)->windows_.push_back(w->sdl);
            },
            this);
    }
    ~DisplayGivenBack()
    {
        for (SDL_Window* w : windows_)
            SDL_SetWindowFullscreen(w, SDL_WINDOW_FULLSCREEN);
    }
    DisplayGivenBack(const DisplayGivenBack&) = delete;
    DisplayGivenBack& operator=(const DisplayGivenBack&) = delete;

private:
    std::vector<SDL_Window*> windows_;
};

} // namespace

bool window_detail::Automated()
{
    const char* value = std::getenv("KELVOR_AUTOMATED");
    return value && std::strcmp(value, "1") == 0;
}

int MessageBox(HWND owner, const char* text, const char* caption, UINT type)
{
    if (!text)
        text = "";
    if (!caption)
        caption = "Error";
    Button buttons[3];
    int count = ButtonsOf(type, buttons);
    int defaultIndex = DefaultIndex(type, count);
    int answer = buttons[defaultIndex].id;
    if (Automated())
        return LogOnly(caption, text, answer);

    SDL_MessageBoxButtonData data[3];
    for (int i = 0; i < count; ++i) {
        Uint32 flags = 0;
        if (i == defaultIndex)
            flags |= SDL_MESSAGEBOX_BUTTON_RETURNKEY_DEFAULT;
        // Escape presses Cancel, or the sole button of a box. Yes/No and Abort/Retry/Ignore get no
        // escape button.
        if (buttons[i].id == IDCANCEL || (count == 1))
            flags |= SDL_MESSAGEBOX_BUTTON_ESCAPEKEY_DEFAULT;
        data[i] = {flags, buttons[i].id, buttons[i].text};
    }
    Uint32 kind = SDL_MESSAGEBOX_INFORMATION;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        kind = SDL_MESSAGEBOX_ERROR;
        break;
    case MB_ICONWARNING:
        kind = SDL_MESSAGEBOX_WARNING;
        break;
    default:
        break;
    }
    SDL_MessageBoxData box{kind, WindowToSdl(owner), caption, text, count, data, nullptr};
    int pressed = 0;
    int shown;
    {
        // The inner scope ends before the result is tested, so full screen is restored on the
        // failure path too.
        DisplayGivenBack display;
        shown = SDL_ShowMessageBox(&box, &pressed);
    }
    if (shown != 0)
        return LogOnly(caption, text, answer);
    // Closing the box without a button is the escape answer.
    if (pressed < 0)
        return count == 1 ? IDOK : (type & 0x0F) == MB_YESNO ? IDNO : IDCANCEL;
    return pressed;
}

MessageBoxHook SetMessageBoxHook(MessageBoxHook hook)
{
    return g_hook.exchange(hook);
}
