// What other families of the platform layer need of a window: the SDL window
// behind it (the GL context is made on it) and its state. Not public. Show,
// hide, move and size windows through window.h, not through SDL, so that the
// layer's state and messages follow.
#pragma once

#include <platform/window.h>

struct SDL_Window;

// Null for a window without a display (see WindowForceHeadless).
PLATFORM_API SDL_Window* WindowToSdl(HWND hwnd);
// Null when the SDL window is not one of ours.
PLATFORM_API HWND WindowFromSdl(SDL_Window* window);
PLATFORM_API bool WindowIsMinimized(HWND hwnd);

// Starts SDL's video once; false when there is no display (or headless is
// forced). Every SDL window is made with SDL_WINDOW_OPENGL; the GL attributes
// in force when a window is made decide its visual, so set them after this
// call and before the first window.
PLATFORM_API bool WindowVideoInit();

// The buffered input devices learn of every key and mouse change that SDL
// reports (key repeats left out) and of the application's activation, on the
// main thread, as the events are read. Any entry may be null.
struct WindowInputObserver {
    void (*key)(BYTE dik, bool down, DWORD time);
    void (*mouseMove)(int dx, int dy, DWORD time);
    void (*mouseButton)(int button, bool down, DWORD time);
    void (*activation)(bool active);
};
PLATFORM_API void WindowSetInputObserver(const WindowInputObserver* observer);
PLATFORM_API bool WindowAppActive();
// Reads SDL's events now; only on the main thread.
PLATFORM_API void WindowPumpEvents();

// The render device presented a new frame on the window.
void WindowFramePresented(HWND hwnd);
