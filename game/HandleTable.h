// 32-bit handles for objects whose address must travel in a 32-bit field of
// a fixed record (the menu background pictures of the settings record): the
// field holds the handle, and the program finds the object through it.
// Game thread only.
#pragma once

#include <cstdint>

// A new handle (never 0) for object.
std::uint32_t MakeHandle(void* object);
// The object of a live handle, or null.
void* HandleTarget(std::uint32_t handle);
void FreeHandle(std::uint32_t handle);
