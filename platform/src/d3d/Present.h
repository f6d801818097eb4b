// What the window family asks of the render device: the last frame of a
// window, and showing pixels on it while the game's frames do not run.
#pragma once

#include <platform/types.h>

#include <cstdint>
#include <vector>

namespace d3d {

// True when an open device draws into the window on a display.
bool CanPresent(HWND window);
// The frame shown last on the window, width x height, 0x00RRGGBB, top row first.
bool ReadWindowFrame(HWND window, std::vector<std::uint32_t>& pixels, int width, int height);
// Shows the pixels over the whole window now.
bool PresentWindowPixels(HWND window, const std::uint32_t* pixels, int width, int height);

} // namespace d3d
