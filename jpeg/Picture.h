// The library's in-memory picture and the file formats around it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace wlynx {

constexpr char kAlphaComment[] = "Has alpha channel";

// Top-down rows of red, green, blue and alpha bytes.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> rgba;
    bool hasAlpha = false;
};

// Whole files, opened by the platform's path rules ('\\' or '/', any case).
// A file larger than the limit fails.
bool ReadFile(const char* path, std::vector<std::uint8_t>& out);
bool WriteFile(const char* path, const std::vector<std::uint8_t>& bytes);

// Decodes; false on any damage, so a picture is never half read.
bool DecodeJpeg(const std::vector<std::uint8_t>& file, Picture& out);
// The first comment; false when there is none or the header is damaged.
bool ReadJpegComment(const std::vector<std::uint8_t>& file, std::string& out);
bool EncodeJpeg(const Picture& picture, int quality, std::vector<std::uint8_t>& out);

bool DecodeBmp(const std::vector<std::uint8_t>& file, Picture& out);
std::vector<std::uint8_t> EncodeBmp24(const Picture& picture);
std::vector<std::uint8_t> EncodeTga32(const Picture& picture);

// Pictures larger than this are refused rather than risk huge allocations.
constexpr std::int64_t kMaxPixels = 8192 * 8192;

} // namespace wlynx
