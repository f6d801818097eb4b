// "wlynxjpeg": the JPEG conversion library of the game program and the menu
// library. Pictures with alpha are 4-component JPEGs (red, green, blue, alpha)
// carrying the comment "Has alpha channel". Paths are files on disk under
// the platform's file rules ('\\' and '/' both separate, names match in any
// case); archives are never read.
#pragma once

#define WLYNXJPEG_API __attribute__((visibility("default")))

extern "C" {

// The picture as the bytes of a 24-bit .bmp file (file header, info header,
// bottom-up rows), or null when the file cannot be decoded. Free it with
// Jpeg_dll_free.
WLYNXJPEG_API void* GetMemoryBitmap(const char* jpegPath);

// Frees a block from GetMemoryBitmap or ReadJpegComments; null is allowed.
WLYNXJPEG_API void Jpeg_dll_free(void* block);

// Writes a .bmp file (1, 4, 8, 24 or 32 bits per pixel) as a JPEG of the given
// quality (0..100). A 32-bit picture with real alpha keeps it. Nonzero on success.
WLYNXJPEG_API int ConvertToJPEG(const char* bmpPath, const char* jpegPath, int quality);

// Writes the JPEG as the output name's kind: ".bmp" (24 bits) or ".tga"
// (32 bits with alpha; opaque when the JPEG has none). Nonzero on success.
WLYNXJPEG_API int ConvertFromJPEG(const char* jpegPath, const char* outPath);

// The first comment of the JPEG as text, or null when it has none or cannot
// be read. Free it with Jpeg_dll_free.
WLYNXJPEG_API char* ReadJpegComments(const char* jpegPath);

}
