// What the control classes share: their state in the window, notifying the
// parent, colours asked of the parent, and the scroll bar's geometry (the
// SCROLLBAR control's and the list box's own).
#pragma once

#include "../window/WindowState.h"

namespace window_detail {

void RegisterDialogClass();
void RegisterButtonClass();
void RegisterStaticClass();
void RegisterEditClass();
void RegisterListBoxClass();
void RegisterScrollBarClass();

} // namespace window_detail

namespace controls {

// The state of the control behind hwnd, made on first use.
template <typename T>
T* State(HWND hwnd)
{
    HWND__* w = window_detail::Live(hwnd);
    if (!w)
        return nullptr;
    if (!w->extra)
        w->extra = std::make_unique<T>();
    return dynamic_cast<T*>(w->extra.get());
}

DWORD Style(HWND hwnd);
void RegisterControl(const char* name, WNDPROC proc, const char* cursor);
// What every control does alike: repaint when enabled or disabled, paint its
// background itself; the rest is DefWindowProc's.
LRESULT ControlDefault(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
// WM_COMMAND to the parent with the control's id and the code.
void Notify(HWND hwnd, WORD code);
// The brush of WM_CTLCOLOR* from the parent, with the DC's colours set by it.
HBRUSH ParentBrush(HWND hwnd, HDC dc, UINT message);
// Selects the control's font (WM_SETFONT) into the DC.
void UseFont(HWND hwnd, HDC dc);
int LineHeight(HWND hwnd);
// A raised or sunken 3D edge around the rectangle.
void Edge(HDC dc, RECT r, bool sunken);

// A scroll bar along a rectangle: two arrow boxes, the track and the thumb.
struct ScrollBar {
    bool vertical = true;
    int min = 0, max = 100;
    int page = 0;
    int pos = 0;

    enum Part { None, LineUp, LineDown, PageUp, PageDown, Thumb };
    int Range() const; // positions the thumb can take, at least 1
    int Clamp(int p) const;
    // The thumb's rectangle inside r.
    RECT ThumbRect(const RECT& r) const;
    Part HitTest(const RECT& r, POINT p) const;
    // The position for the thumb dragged to leading edge offset px along the track.
    int PosFromThumb(const RECT& r, int offset) const;
    void Paint(HDC dc, const RECT& r, bool enabled) const;
};

} // namespace controls
