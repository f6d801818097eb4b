// JPEG decoding and encoding over libjpeg. libjpeg reports errors by calling
// back; the callback jumps out, so no C++ object is unwound through it. All
// state that changes after setjmp lives on the heap.
#include "Picture.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <jpeglib.h>

namespace wlynx {
namespace {

// base must stay the first member: libjpeg holds only a pointer to it, and the callbacks cast that
// pointer back to the whole ErrorManager.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf jump;
    bool warned = false;
};

// libjpeg requires that error_exit does not return. The jump makes setjmp yield 1 in the calling
// function, whose clean-up branch then runs.
void OnError(j_common_ptr info)
{
    std::longjmp(reinterpret_cast<ErrorManager*>(info->err)->jump, 1);
}

// Corrupt-data warnings (a truncated file among them) count as failures.
void OnMessage(j_common_ptr info, int level)
{
    // Negative levels are warnings and decoding goes on after them; DecodeJpeg looks at the flag
    // at the end. Other levels are trace messages and are dropped.
    if (level < 0)
        reinterpret_cast<ErrorManager*>(info->err)->warned = true;
}

void SetUp(ErrorManager& errors)
{
    // Fills in every default handler, so the two replacements must come after it.
    jpeg_std_error(&errors.base);
    errors.base.error_exit = &OnError;
    errors.base.emit_message = &OnMessage;
}

// The row buffer belongs to this struct's user and is freed by hand, on the normal path and in the
// setjmp branch alike.
struct Decoder {
    jpeg_decompress_struct info;
    ErrorManager errors;
    std::uint8_t* row = nullptr;
};

// buffer and size are filled by libjpeg's memory destination; the memory comes from malloc, and
// EncodeJpeg must free it.
struct Encoder {
    jpeg_compress_struct info;
    ErrorManager errors;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    std::uint8_t* row = nullptr;
};

// Reads up to the image header, with comments kept; false on damage.
bool StartDecoder(Decoder* d, const std::vector<std::uint8_t>& file)
{
    jpeg_create_decompress(&d->info);
    jpeg_mem_src(&d->info, file.data(), static_cast<unsigned long>(file.size()));
    // Must precede the header read, because libjpeg discards comments unless it was told to keep
    // them.
    jpeg_save_markers(&d->info, JPEG_COM, 0xFFFF);
    return jpeg_read_header(&d->info, TRUE) == JPEG_HEADER_OK;
}

} // namespace

bool DecodeJpeg(const std::vector<std::uint8_t>& file, Picture& out)
{
    if (file.empty())
        return false;
    auto d = std::make_unique<Decoder>();
    // Set before the first libjpeg call, since creating the decoder can already report an error
    // through it.
    d->info.err = &d->errors.base;
    SetUp(d->errors);
    // Zero on the first pass; a later longjmp comes back here with 1. row is null until allocated,
    // and free accepts null.
    if (setjmp(d->errors.jump)) {
        std::free(d->row);
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    // Own failures take the same jump as libjpeg's, so there is one clean-up path.
    if (!StartDecoder(d.get(), file))
        longjmp(d->errors.jump, 1);

    // A fourth component is taken as alpha, not as black ink.
    bool alpha = d->info.num_components == 4;
    switch (d->info.num_components) {
    case 1:
        d->info.out_color_space = JCS_GRAYSCALE;
        break;
    case 3:
        d->info.out_color_space = JCS_RGB;
        break;
    case 4:
        // Our four components are stored untransformed: read them as they are.
        d->info.out_color_space = JCS_CMYK;
        break;
    default:
        longjmp(d->errors.jump, 1);
    }
    std::int64_t pixels = static_cast<std::int64_t>(d->info.image_width) * d->info.image_height;
    // Checked before decompression starts, so a header claiming a huge picture is refused before
    // its pixels are allocated.
    if (pixels <= 0 || pixels > kMaxPixels)
        longjmp(d->errors.jump, 1);
    jpeg_start_decompress(&d->info);
    const int width = static_cast<int>(d->info.output_width);
    const int height = static_cast<int>(d->info.output_height);
    const int components = d->info.output_components;
    d->row = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(width) * components));
    if (!d->row)
        longjmp(d->errors.jump, 1);
    out.width = width;
    out.height = height;
    out.hasAlpha = alpha;
    // The fill leaves alpha opaque for one and three components. No scaling is requested, so the
    // output has exactly this many pixels.
    out.rgba.assign(static_cast<size_t>(pixels) * 4, 0xFF);
    while (d->info.output_scanline < d->info.output_height) {
        // Taken before the read, which advances output_scanline.
        size_t y = d->info.output_scanline;
        JSAMPROW rows[1] = {d->row};
        if (jpeg_read_scanlines(&d->info, rows, 1) != 1)
            longjmp(d->errors.jump, 1);
        std::uint8_t* dst = &out.rgba[y * static_cast<size_t>(width) * 4];
        for (int x = 0; x < width; ++x, dst += 4) {
            const std::uint8_t* src = d->row + static_cast<size_t>(x) * components;
            if (components == 1) {
                dst[0] = dst[1] = dst[2] = src[0];
            } else {
                dst[0] = src[0];
                dst[1] = src[1];
                dst[2] = src[2];
                if (components == 4)
                    dst[3] = src[3];
            }
        }
    }
    jpeg_finish_decompress(&d->info);
    bool damaged = d->errors.warned;
    std::free(d->row);
    jpeg_destroy_decompress(&d->info);
    // A warned decode may have produced a full-sized but partly wrong picture, so it is thrown
    // away whole.
    if (damaged) {
        out = Picture{};
        return false;
    }
    return true;
}

// Needs only the header, so it sees comments placed before the image data and decodes no pixels.
// The first comment wins, and out keeps its old value when there is none.
bool ReadJpegComment(const std::vector<std::uint8_t>& file, std::string& out)
{
    if (file.empty())
        return false;
    auto d = std::make_unique<Decoder>();
    d->info.err = &d->errors.base;
    SetUp(d->errors);
    if (setjmp(d->errors.jump)) {
        jpeg_destroy_decompress(&d->info);
        return false;
    }
    if (!StartDecoder(d.get(), file))
        longjmp(d->errors.jump, 1);
    bool found = false;
    for (jpeg_saved_marker_ptr m = d->info.marker_list; m; m = m->next) {
        if (m->marker != JPEG_COM)
            continue;
        // Some writers count the terminator into the comment.
        unsigned int length = m->data_length;
        // Five stored bytes holding "abc" and two terminators are cut to length 3; a comment of
        // terminators alone becomes empty.
        while (length > 0 && m->data[length - 1] == '\0')
            --length;
        // Copied now, because destroying the decoder frees the marker's data.
        out.assign(reinterpret_cast<const char*>(m->data), length);
        found = true;
        break;
    }
    jpeg_destroy_decompress(&d->info);
    return found;
}

bool EncodeJpeg(const Picture& picture, int quality, std::vector<std::uint8_t>& out)
{
    // 65500 is libjpeg's limit for a side. The exact size check keeps the row loop from reading
    // past the pixels.
    if (picture.width <= 0 || picture.height <= 0 || picture.width > 65500 || picture.height > 65500 ||
        picture.rgba.size() != static_cast<size_t>(picture.width) * picture.height * 4)
        return false;
    auto e = std::make_unique<Encoder>();
    e->info.err = &e->errors.base;
    SetUp(e->errors);
    if (setjmp(e->errors.jump)) {
        std::free(e->row);
        jpeg_destroy_compress(&e->info);
        std::free(e->buffer);
        return false;
    }
    jpeg_create_compress(&e->info);
    // A null buffer with size 0 asks libjpeg to allocate the output and enlarge it as needed.
    jpeg_mem_dest(&e->info, &e->buffer, &e->size);
    const int components = picture.hasAlpha ? 4 : 3;
    e->info.image_width = static_cast<JDIMENSION>(picture.width);
    e->info.image_height = static_cast<JDIMENSION>(picture.height);
    e->info.input_components = components;
    e->info.in_color_space = picture.hasAlpha ? JCS_CMYK : JCS_RGB;
    // Reads in_color_space, so that must be set already; it also resets the tables, so the quality
    // is set afterwards.
    jpeg_set_defaults(&e->info);
    // Four components pass through untransformed and at full resolution, so
    // the alpha plane and the colours keep their detail.
    if (picture.hasAlpha)
        jpeg_set_colorspace(&e->info, JCS_CMYK);
    // Out-of-range quality is clamped, 150 to 100 for instance; TRUE keeps the quantisation values
    // within baseline JPEG's 8 bits.
    jpeg_set_quality(&e->info, quality < 0 ? 0 : quality > 100 ? 100 : quality, TRUE);
    jpeg_start_compress(&e->info, TRUE);
    // libjpeg accepts extra markers only between the start of compression and the first scanline.
    if (picture.hasAlpha)
        jpeg_write_marker(&e->info, JPEG_COM, reinterpret_cast<const JOCTET*>(kAlphaComment),
                          static_cast<unsigned int>(std::strlen(kAlphaComment)));
    e->row = static_cast<std::uint8_t*>(std::malloc(static_cast<size_t>(picture.width) * components));
    if (!e->row)
        longjmp(e->errors.jump, 1);
    while (e->info.next_scanline < e->info.image_height) {
        // next_scanline is moved on by the write below, so it serves as both row index and loop
        // counter.
        const std::uint8_t* src = &picture.rgba[static_cast<size_t>(e->info.next_scanline) * picture.width * 4];
        // Copies the first three bytes of each pixel, or four with alpha, packing the row to what
        // libjpeg was told to expect.
        for (int x = 0; x < picture.width; ++x)
            std::memcpy(e->row + static_cast<size_t>(x) * components, src + static_cast<size_t>(x) * 4,
                        static_cast<size_t>(components));
        JSAMPROW rows[1] = {e->row};
        jpeg_write_scanlines(&e->info, rows, 1);
    }
    // Flushes the last data and sets the final buffer and size, so the copy must wait until after
    // it.
    jpeg_finish_compress(&e->info);
    out.assign(e->buffer, e->buffer + e->size);
    std::free(e->row);
    jpeg_destroy_compress(&e->info);
    std::free(e->buffer);
    return true;
}

} // namespace wlynx
