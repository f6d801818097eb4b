// Off-screen DirectDraw surfaces for 2D pictures blitted onto the back buffer
// (HUD pictures, full-screen pictures, the software cursor): made from image
// files or CBitmapImage objects, given a colour key (magenta as a rule) and
// blitted with it, rebuilt when their memory was lost.
#pragma once

#include <platform/ddraw.h>
#include <platform/gdi.h>

class CBitmapImage;

constexpr COLORREF kSurfaceKeyMagenta = 0xFF00FF;

// A surface in the display's format with colour key magenta; a failed
// creation goes to EngineError.
IDirectDrawSurface7* CreateEmptySurface(int width, int height);
// Null when the image cannot be loaded or the surface cannot be made.
IDirectDrawSurface7* LoadBitmapToSurface(const char* file);
IDirectDrawSurface7* CreateSurfaceFromFile(const char* file);
IDirectDrawSurface7* CreateSurfaceFromImage(CBitmapImage* image, COLORREF key);
HRESULT ReloadSurfaceFromFile(IDirectDrawSurface7* surface, const char* file);
// Stretches the bitmap's rectangle (a size of 0: the bitmap's) over the whole
// surface; gives the result of taking the surface's DC.
HRESULT CopyBitmapToSurface(IDirectDrawSurface7* surface, HBITMAP bitmap, int x, int y, int width, int height);
// The surface's own pixel value for an RGB colour (0x00BBGGRR); -1 on failure.
DWORD MatchSurfaceColor(IDirectDrawSurface7* surface, COLORREF color);
HRESULT SetSurfaceColorKey(IDirectDrawSurface7* surface, COLORREF color);
// Blit with the surface's colour key at (x, y); a lost surface is restored
// and rebuilt (from the file, or from the image with the key) into the slot.
HRESULT BlitToBackBuffer(int x, int y, IDirectDrawSurface7** slot, const char* file);
HRESULT BlitImageToBackBuffer(int x, int y, IDirectDrawSurface7** slot, CBitmapImage* image, COLORREF key);

// A new w x h image of the picture's block at (sx, sy), magenta wherever the
// mask's block at (sx, sy) is black (all of it for an all-black mask); without
// a mask the block as it is. The caller owns it.
CBitmapImage* ComposeKeyedImage(CBitmapImage* picture, CBitmapImage* mask, int sx, int sy, int w, int h);
