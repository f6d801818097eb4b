// A private folder for the files a conversion needs for a moment (a picture
// on its way to the JPEG library and back). It lies outside the game's data,
// so a real file of the same name there is never touched, and it is removed
// with everything in it when the object goes.
#pragma once

#include <string>

class CTempFolder {
public:
    CTempFolder();
    CTempFolder(const CTempFolder&) = delete;
    CTempFolder& operator=(const CTempFolder&) = delete;
    ~CTempFolder();

    bool Valid() const { return !path_.empty(); }
    // A file name inside the folder.
    std::string File(const char* name) const { return path_ + "/" + name; }

private:
    std::string path_;
};
