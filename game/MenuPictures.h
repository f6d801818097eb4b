// The six menu background pictures handed to the menu library: the two
// pictures of "menudata\main" as loaded and resampled to 800 x 600 and
// 640 x 480 (the library picks one by screen width and episode). Built by the
// application's loader, freed with it.
#pragma once

#include <cstdint>

class CBitmapImage;

class CMenuPictures {
public:
    static constexpr int kCount = 6;

    CMenuPictures();
    ~CMenuPictures();
    CMenuPictures(const CMenuPictures&) = delete;
    CMenuPictures& operator=(const CMenuPictures&) = delete;

    CBitmapImage* const* Pictures() const { return pictures; }
    // What byte 862 of the settings record carries.
    std::uint32_t Handle() const { return handle; }

private:
    CBitmapImage* pictures[kCount] = {};
    std::uint32_t handle = 0;
};
