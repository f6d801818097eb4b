// The five operations of the library, over the picture codecs.
#include "Picture.h"

#include <wlynxjpeg.h>

#include <cctype>
#include <cstdlib>
#include <cstring>

using namespace wlynx;

namespace {

bool LoadJpeg(const char* path, Picture& picture)
{
    std::vector<std::uint8_t> file;
    return ReadFile(path, file) && DecodeJpeg(file, picture);
}

// Blocks handed out are plain malloc memory, so Jpeg_dll_free is free.
void* Copy(const void* data, size_t size, size_t extra)
{
    // The extra bytes behind the data are zeroed: one terminates a comment string, and a bitmap
    // asks for none. Null when memory runs out.
    void* block = std::malloc(size + extra);
    if (block) {
        std::memcpy(block, data, size);
        std::memset(static_cast<char*>(block) + size, 0, extra);
    }
    return block;
}

// Only the path's letters are lowered, so the ending must be given in lower case: "A.BMP" matches
// ".bmp". The unsigned cast keeps tolower defined for characters above 127.
bool EndsWith(const char* path, const char* ending)
{
    size_t n = std::strlen(path), m = std::strlen(ending);
    if (n < m)
        return false;
    for (size_t i = 0; i < m; ++i)
        if (std::tolower(static_cast<unsigned char>(path[n - m + i])) != ending[i])
            return false;
    return true;
}

} // namespace

extern "C" {

// The block is a complete .bmp file image, headers included, and belongs to the caller until
// passed to Jpeg_dll_free.
void* GetMemoryBitmap(const char* jpegPath)
{
    Picture picture;
    if (!LoadJpeg(jpegPath, picture))
        return nullptr;
    std::vector<std::uint8_t> bmp = EncodeBmp24(picture);
    return Copy(bmp.data(), bmp.size(), 0);
}

void Jpeg_dll_free(void* block)
{
    std::free(block);
}

int ConvertToJPEG(const char* bmpPath, const char* jpegPath, int quality)
{
    std::vector<std::uint8_t> file, jpeg;
    Picture picture;
    // The output is opened only after encoding succeeds, so unreadable input leaves an existing
    // file at jpegPath untouched.
    if (!ReadFile(bmpPath, file) || !DecodeBmp(file, picture) || !EncodeJpeg(picture, quality, jpeg))
        return 0;
    return WriteFile(jpegPath, jpeg) ? 1 : 0;
}

int ConvertFromJPEG(const char* jpegPath, const char* outPath)
{
    if (!outPath)
        return 0;
    // The ending picks the format before any decoding; .tga carries alpha, .bmp loses it.
    bool tga = EndsWith(outPath, ".tga");
    if (!tga && !EndsWith(outPath, ".bmp"))
        return 0;
    Picture picture;
    if (!LoadJpeg(jpegPath, picture))
        return 0;
    return WriteFile(outPath, tga ? EncodeTga32(picture) : EncodeBmp24(picture)) ? 1 : 0;
}

// An empty comment gives an empty string, a missing one null.
char* ReadJpegComments(const char* jpegPath)
{
    std::vector<std::uint8_t> file;
    std::string comment;
    if (!ReadFile(jpegPath, file) || !ReadJpegComment(file, comment))
        return nullptr;
    return static_cast<char*>(Copy(comment.data(), comment.size(), 1));
}

}
