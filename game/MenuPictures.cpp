/*
 * Loads two pictures, adds two resampled copies of each and publishes the array of six under one
 * handle.
 */
#include "game/MenuPictures.h"

#include "engine/BitmapImage.h"
#include "game/HandleTable.h"

namespace {

CBitmapImage* Resampled(CBitmapImage* from, int w, int h)
{
    CBitmapImage* copy = from->Clone();
    if (copy)
        copy->Resample(w, h);
    return copy;
}

} // namespace

CMenuPictures::CMenuPictures()
{
    const char* files[2] = {"menudata\\main\\pic1.jpg", "menudata\\main\\pic2.jpg"};
    for (int k = 0; k < 2; ++k) {
        // For k = 1 the indices are 5 as loaded, 4 at 800 x 600 and 3 at 640 x 480.
        CBitmapImage* full = new CBitmapImage(files[k]);
        pictures[3 * k + 2] = full;
        pictures[3 * k + 1] = Resampled(full, 800, 600);
        pictures[3 * k + 0] = Resampled(full, 640, 480);
    }
    handle = MakeHandle(pictures);
}

CMenuPictures::~CMenuPictures()
{
    // The handle goes first, so it does not outlive the pictures it stands for.
    FreeHandle(handle);
    for (CBitmapImage*& p : pictures) {
        delete p;
        p = nullptr;
    }
}
