// Screenshots: the picture on the back buffer written as the first free
// "data\screens\screen%04d.jpg".
#pragma once

#include <string>

class IDirectDrawSurface7;

// The first name of the numbering that no file has yet; empty when all
// 10000 are taken.
std::string NextScreenshotName();

// Makes "data\screens" and writes the surface's picture there; false when
// the surface cannot be read or no name is free.
bool SaveScreenshot(IDirectDrawSurface7* surface);
