// gen-videos <game folder> <data-src folder>: the three intro title cards
// ("data\avi\logo.avi", "wlogo.avi", "intro.avi"): pictures drawn frame by
// frame (a moving sea, the title, the maker's plate, ships sailing past),
// stored as JPEG frames in an AVI file with a synthesised sound track.
#include "wlynxjpeg.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

// The rate divides evenly by the frame rate: 22050 / 15 = 1470 samples per frame. AviWriter::Write
// relies on this to cut the sound into equal slices that stay in step with the pictures.
constexpr int kW = 480, kH = 360, kFps = 15, kRate = 22050;
constexpr float kPi = 3.14159265f;

// Channels run nominally from 0 to 1. Nothing clamps them while drawing; WriteBmp does so when it
// turns them into bytes.
struct Rgb {
    float r, g, b;
};

struct Picture {
    // The elements are value-initialised, so a new picture is black. Row 0 is the top of the
    // image.
    std::vector<Rgb> px = std::vector<Rgb>(static_cast<std::size_t>(kW) * kH);
    // Does no bounds check, so callers must stay inside kW x kH. Blend is the entry for
    // coordinates that may fall outside.
    Rgb& At(int x, int y) { return px[static_cast<std::size_t>(y) * kW + x]; }
    void Blend(int x, int y, Rgb c, float a)
    {
        // Clipping here lets Text and Ship draw partly or wholly off the picture without tests of
        // their own.
        if (x < 0 || y < 0 || x >= kW || y >= kH || a <= 0)
            return;
        Rgb& p = At(x, y);
        a = std::min(a, 1.0f);
        p = {p.r + (c.r - p.r) * a, p.g + (c.g - p.g) * a, p.b + (c.b - p.b) * a};
    }
};

// Block letters, 5 x 7, for the titles.
const char* Glyph(char c)
{
    // Each string is 35 cells, row by row from the top, so cell (gx, gy) is at gy * 5 + gx. Other
    // characters, the space included, give null, which Text turns into a blank of full letter
    // width.
    switch (c) {
    case 'A': return "01110100011000111111100011000110001";
    case 'B': return "11110100011000111110100011000111110";
    case 'D': return "11110100011000110001100011000111110";
    case 'E': return "11111100001000011110100001000011111";
    case 'H': return "10001100011000111111100011000110001";
    case 'K': return "10001100101010011000101001001010001";
    case 'L': return "10000100001000010000100001000011111";
    case 'N': return "10001110011010110011100011000110001";
    case 'O': return "01110100011000110001100011000101110";
    case 'P': return "11110100011000111110100001000010000";
    case 'R': return "11110100011000111110101001001010001";
    case 'S': return "01111100001000001110000010000111110";
    case 'T': return "11111001000010000100001000010000100";
    case 'U': return "10001100011000110001100011000101110";
    case 'V': return "10001100011000110001100010101000100";
    case 'W': return "10001100011000110101101011010101010";
    default: return nullptr;
    }
}

// Centres the line horizontally; cy is the top row of the letters, not their middle. Each glyph
// cell becomes a square of cell x cell pixels.
void Text(Picture& p, const std::string& s, int cy, int cell, Rgb colour, float alpha)
{
    // A letter takes five columns and a gap, and the last gap is dropped. "KELVOR" with cell 12 is
    // 6 * 72 - 12 = 420 pixels wide, so it starts at x = 30.
    const int width = static_cast<int>(s.size()) * 6 * cell - cell;
    int x0 = (kW - width) / 2;
    for (char c : s) {
        if (const char* g = Glyph(c))
            for (int gy = 0; gy < 7; ++gy)
                for (int gx = 0; gx < 5; ++gx)
                    if (g[gy * 5 + gx] == '1')
                        for (int y = 0; y < cell; ++y)
                            for (int x = 0; x < cell; ++x) {
                                // The shadow falls down and to the right, onto pixels the loops
                                // reach later, so a lit cell there is painted over it. Drawing the
                                // shadow after the colour would darken the letters themselves.
                                p.Blend(x0 + gx * cell + x + cell / 3, cy + gy * cell + y + cell / 3, {0, 0, 0},
                                        alpha * 0.5f);
                                p.Blend(x0 + gx * cell + x, cy + gy * cell + y, colour, alpha);
                            }
        x0 += 6 * cell;
    }
}

// Dusk sky over a rolling sea, lit from a low sun.
void Sea(Picture& p, float t, float light)
{
    // Row 198 of 360. The intro card computes its waterline with the same expression, so change
    // both together.
    const int horizon = kH * 55 / 100;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            Rgb c;
            if (y < horizon) {
                const float k = static_cast<float>(y) / horizon;
                // Squaring k keeps the upper sky dark and gathers the red and green near the
                // horizon.
                c = {0.10f + 0.75f * k * k, 0.12f + 0.45f * k * k, 0.30f + 0.15f * k};
            } else {
                const float d = static_cast<float>(y - horizon) / (kH - horizon);
                // Dividing by 0.2 + d stretches the waves towards the viewer: about 25 pixels long
                // at the horizon, where d is 0, and about 150 at the bottom. The 0.2 also prevents
                // a division by zero on the horizon row.
                const float wave = std::sin(x * 0.05f / (0.2f + d) + t * 2.0f + d * 30.0f) *
                                   std::sin(x * 0.013f - t * 0.7f + d * 11.0f);
                // Only crests glitter, in a column around x = 336 that drops to 1/e of its
                // strength 60 pixels to either side and dies out towards the bottom edge.
                const float glint = std::max(0.0f, wave) * std::exp(-std::fabs(x - kW * 0.7f) / 60.0f) * (1 - d);
                c = {0.05f + 0.10f * d + 0.8f * glint, 0.12f + 0.12f * d + 0.5f * glint,
                     0.22f + 0.18f * d + 0.2f * glint + 0.04f * wave};
            }
            // Overwrites every pixel instead of blending, so Sea must run before Text or Ship. A
            // light of 0 gives black, which is how the cards fade.
            p.At(x, y) = {c.r * light, c.g * light, c.b * light};
        }
}

// cx is the middle of the hull and waterline its top row; the hull hangs below that row, mast and
// sail stand above it. cx may lie off the picture.
void Ship(Picture& p, float cx, int waterline, float size)
{
    // The scanned box is slightly larger than the shape, which reaches 1.5 sizes sideways, 2.1 up
    // and 0.35 down. Enlarging the shape means enlarging the box, or it is cut off.
    for (int y = -static_cast<int>(size * 2.2f); y < static_cast<int>(size * 0.35f); ++y)
        for (int x = static_cast<int>(-size * 1.6f); x < static_cast<int>(size * 1.6f); ++x) {
            const float fx = x / size, fy = y / size;
            // The sides slope inwards, from a half-width of 1.5 sizes at the top to about 1.08 at
            // the bottom.
            const bool hull = fy >= 0 && fy < 0.35f && std::fabs(fx) < 1.5f - fy * 1.2f;
            const bool mast = std::fabs(fx) < 0.05f && fy > -2.1f && fy < 0;
            // A triangle to the right of the mast: about 0.13 sizes out at its top, about 0.97 at
            // its foot.
            const bool sail = fy > -1.9f && fy < -0.3f && fx > 0.08f && fx < 0.1f + 0.9f * (fy + 1.95f) / 1.7f;
            if (hull || mast)
                p.Blend(static_cast<int>(cx) + x, waterline + y, {0.03f, 0.03f, 0.05f}, 1.0f);
            else if (sail)
                p.Blend(static_cast<int>(cx) + x, waterline + y, {0.85f, 0.78f, 0.62f}, 0.95f);
        }
}

bool WriteBmp(const std::string& path, const Picture& p)
{
    // BMP rows must be a multiple of four bytes long. 480 * 3 = 1440 already is, so no padding is
    // written; a width not divisible by four would need it.
    const int row = kW * 3;
    const std::uint32_t size = 54 + static_cast<std::uint32_t>(row * kH);
    std::vector<std::uint8_t> b(size, 0);
    // Stores the low byte first, as BMP requires, whatever the byte order of the machine.
    auto put32 = [&b](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    b[0] = 'B', b[1] = 'M';
    put32(2, size);
    put32(10, 54);
    put32(14, 40);
    put32(18, kW);
    put32(22, kH);
    // Both fields are 16 bits wide; their high bytes are already zero from the vector's fill.
    b[26] = 1, b[28] = 24;
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) {
            // A positive height in the header means the bottom row comes first, so the picture is
            // read upside down. Each pixel is stored blue, green, red.
            const Rgb& c = p.px[static_cast<std::size_t>(kH - 1 - y) * kW + x];
            std::uint8_t* o = &b[54 + static_cast<std::size_t>(y) * row + x * 3];
            o[0] = static_cast<std::uint8_t>(std::clamp(c.b, 0.0f, 1.0f) * 255);
            o[1] = static_cast<std::uint8_t>(std::clamp(c.g, 0.0f, 1.0f) * 255);
            o[2] = static_cast<std::uint8_t>(std::clamp(c.r, 0.0f, 1.0f) * 255);
        }
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return static_cast<bool>(out);
}

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    // A file that cannot be opened gives an empty vector, not an error.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A slow swell of a minor chord with a bell on top.
std::vector<std::int16_t> Sound(float seconds, float baseFreq)
{
    const std::size_t n = static_cast<std::size_t>(seconds * kRate);
    std::vector<std::int16_t> s(n);
    // Root, minor third, fifth and octave in equal temperament; 1.189 is 2 to the power 3/12.
    const float ratios[] = {1.0f, 1.189f, 1.498f, 2.0f};
    for (std::size_t i = 0; i < n; ++i) {
        const float t = static_cast<float>(i) / kRate;
        // Rises over the first 1.2 seconds and falls over the last 0.8, so the sound starts from
        // silence and ends near it without a click.
        const float env = std::min(1.0f, t / 1.2f) * std::min(1.0f, (seconds - t) / 0.8f);
        float v = 0;
        // Four voices at 0.18 and the bell at 0.12 add up to at most 0.84, so the clamp below is
        // not reached. The inner sine sways the phase slowly, once every two seconds.
        for (float r : ratios)
            v += std::sin(2 * kPi * baseFreq * r * t + 0.3f * std::sin(2 * kPi * 0.5f * t)) * 0.18f;
        // The bell sounds two octaves above the root from 0.6 seconds on and loses a factor e
        // every third of a second. Before that the last factor mutes it.
        v += std::sin(2 * kPi * baseFreq * 4 * t) * std::exp(-std::max(0.0f, t - 0.6f) * 3.0f) * 0.12f *
             (t > 0.6f ? 1.0f : 0.0f);
        s[i] = static_cast<std::int16_t>(std::clamp(v * env, -1.0f, 1.0f) * 26000);
    }
    return s;
}

// An AVI of JPEG frames and 16-bit mono PCM, with its index.
class AviWriter {
public:
    // Builds the whole file in memory, innermost parts first, because each chunk states its size
    // ahead of its data. Sound beyond the last frame is left out.
    bool Write(const std::string& path, const std::vector<std::vector<std::uint8_t>>& frames,
               const std::vector<std::int16_t>& pcm)
    {
        std::vector<std::uint8_t> movi;
        struct Index {
            char id[4];
            std::uint32_t flags, offset, size;
        };
        std::vector<Index> index;
        const std::size_t perFrame = kRate / kFps;
        for (std::size_t f = 0; f < frames.size(); ++f) {
            AddChunk(movi, index, "00dc", frames[f].data(), frames[f].size(), 0x10);
            // Once the sound has run out, to is no longer above from and the frame gets no sound
            // chunk. Sizes are in bytes, hence the doubling for 16-bit samples.
            const std::size_t from = f * perFrame, to = std::min(pcm.size(), from + perFrame);
            if (from < to)
                AddChunk(movi, index, "01wb", pcm.data() + from, (to - from) * 2, 0x10);
        }
        std::uint32_t maxFrame = 0;
        for (const auto& f : frames)
            maxFrame = std::max<std::uint32_t>(maxFrame, static_cast<std::uint32_t>(f.size()));

        // The first word is the frame time in microseconds, 1000000 / 15 = 66666.
        std::vector<std::uint8_t> avih = Words({1000000 / kFps, maxFrame * kFps, 0, 0x10,
                                                static_cast<std::uint32_t>(frames.size()), 0, 2, maxFrame, kW, kH,
                                                0, 0, 0, 0});
        std::vector<std::uint8_t> vstrh = Fourcc("vids");
        Append(vstrh, Fourcc("MJPG"));
        // flags, priority and language, initial frames, scale, rate, start, length,
        // buffer size, quality, sample size, frame rectangle
        Append(vstrh, Words({0, 0, 0, 1, kFps, 0, static_cast<std::uint32_t>(frames.size()), maxFrame,
                             0xFFFFFFFF, 0, 0, (kH << 16) | kW}));
        // The format block must come to the 40 bytes its first word announces: 12 here, then 4, 4
        // and 20.
        std::vector<std::uint8_t> vstrf = Words({40, kW, kH});
        Append(vstrf, {1, 0, 24, 0});
        Append(vstrf, Fourcc("MJPG"));
        Append(vstrf, Words({kW * kH * 3, 0, 0, 0, 0}));
        std::vector<std::uint8_t> astrh = Fourcc("auds");
        // With a scale of 1 and a rate of kRate, the stream length counts samples, not bytes.
        Append(astrh, Words({0, 0, 0, 0, 1, kRate, 0, static_cast<std::uint32_t>(pcm.size()), kRate, 0xFFFFFFFF,
                             2, 0, 0}));
        std::vector<std::uint8_t> astrf = {1, 0, 1, 0};
        Append(astrf, Words({kRate, kRate * 2}));
        Append(astrf, {2, 0, 16, 0});

        // A list is a chunk whose data begins with its type word. The video list must be added
        // before the sound list, since the "00" and "01" in the data chunk ids are stream numbers
        // in this order.
        std::vector<std::uint8_t> hdrl = Fourcc("hdrl");
        Append(hdrl, Chunk("avih", avih));
        std::vector<std::uint8_t> vl = Fourcc("strl");
        Append(vl, Chunk("strh", vstrh));
        Append(vl, Chunk("strf", vstrf));
        Append(hdrl, Chunk("LIST", vl));
        std::vector<std::uint8_t> al = Fourcc("strl");
        Append(al, Chunk("strh", astrh));
        Append(al, Chunk("strf", astrf));
        Append(hdrl, Chunk("LIST", al));

        std::vector<std::uint8_t> idx;
        for (const Index& i : index) {
            idx.insert(idx.end(), i.id, i.id + 4);
            Append(idx, Words({i.flags, i.offset, i.size}));
        }
        std::vector<std::uint8_t> body = Fourcc("AVI ");
        Append(body, Chunk("LIST", hdrl));
        std::vector<std::uint8_t> moviList = Fourcc("movi");
        Append(moviList, movi);
        Append(body, Chunk("LIST", moviList));
        Append(body, Chunk("idx1", idx));
        std::vector<std::uint8_t> file = Chunk("RIFF", body);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
        return static_cast<bool>(out);
    }

private:
    static std::vector<std::uint8_t> Fourcc(const char* f) { return {std::uint8_t(f[0]), std::uint8_t(f[1]), std::uint8_t(f[2]), std::uint8_t(f[3])}; }
    static std::vector<std::uint8_t> Words(std::initializer_list<std::uint32_t> words)
    {
        std::vector<std::uint8_t> b;
        for (std::uint32_t w : words)
            for (int i = 0; i < 4; ++i)
                b.push_back(static_cast<std::uint8_t>(w >> (8 * i)));
        return b;
    }
    // The two vectors must be different objects, as inserting a vector's own range into itself is
    // undefined.
    static void Append(std::vector<std::uint8_t>& to, const std::vector<std::uint8_t>& more)
    {
        to.insert(to.end(), more.begin(), more.end());
    }
    // The size field counts the data alone, without the header or the padding. Five data bytes
    // give a field of 5 and a chunk of 8 + 5 + 1 = 14 bytes.
    static std::vector<std::uint8_t> Chunk(const char* id, const std::vector<std::uint8_t>& data)
    {
        std::vector<std::uint8_t> c = Fourcc(id);
        Append(c, Words({static_cast<std::uint32_t>(data.size())}));
        Append(c, data);
        if (data.size() & 1)
            c.push_back(0);
        return c;
    }
    // A template because the index entry is a local type of Write and cannot be named here.
    template <typename T>
    static void AddChunk(std::vector<std::uint8_t>& movi, std::vector<T>& index, const char* id, const void* data,
                         std::size_t size, std::uint32_t flags)
    {
        T entry{};
        std::copy(id, id + 4, entry.id);
        entry.flags = flags;
        // Must be taken before the chunk is appended. The first entry gets 4; after a frame of
        // 1001 bytes, which takes 1010 with header and padding, the next gets 1014.
        entry.offset = static_cast<std::uint32_t>(movi.size() + 4); // from the "movi" word
        entry.size = static_cast<std::uint32_t>(size);
        index.push_back(entry);
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        Append(movi, Chunk(id, std::vector<std::uint8_t>(bytes, bytes + size)));
    }
};

// Calls draw once per frame with a black picture and the time in seconds. The first failed frame
// ends the card before its AVI is written.
bool MakeCard(const std::filesystem::path& out, const std::filesystem::path& scratch, float seconds, float baseFreq,
              const std::function<void(Picture&, float)>& draw)
{
    std::vector<std::vector<std::uint8_t>> frames;
    const int count = static_cast<int>(seconds * kFps);
    // One pair of scratch files serves all frames, each overwriting the last, so the JPEG must be
    // read back before the next round.
    const std::string bmp = (scratch / "frame.bmp").string(), jpg = (scratch / "frame.jpg").string();
    for (int f = 0; f < count; ++f) {
        Picture p;
        draw(p, static_cast<float>(f) / kFps);
        if (!WriteBmp(bmp, p) || !ConvertToJPEG(bmp.c_str(), jpg.c_str(), 85))
            return false;
        frames.push_back(ReadAll(jpg));
    }
    return AviWriter().Write(out.string(), frames, Sound(seconds, baseFreq));
}

float Fade(float t, float length) { return std::clamp(std::min(t / 0.8f, (length - t) / 0.6f), 0.0f, 1.0f); }

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: gen-videos <game folder> [data-src folder]\n");
        return 2;
    }
    const std::filesystem::path folder = std::filesystem::path(argv[1]) / "data" / "avi";
    std::filesystem::create_directories(folder);
    // The process id keeps runs at the same time from overwriting each other's frames.
    const std::filesystem::path scratch = std::filesystem::temp_directory_path() /
                                          ("gen-videos-" + std::to_string(static_cast<long>(::getpid())));
    std::filesystem::create_directories(scratch);
    const float len = 4.0f;
    bool ok = MakeCard(folder / "logo.avi", scratch, len, 110.0f, [&](Picture& p, float t) {
        Sea(p, t, Fade(t, len));
        // The title starts at 0.6 seconds and is full at 1.6; multiplying by Fade makes it leave
        // together with the sea.
        Text(p, "KELVOR", kH / 4, 12, {0.95f, 0.85f, 0.55f}, std::clamp((t - 0.6f) / 1.0f, 0.0f, 1.0f) * Fade(t, len));
    });
    // After a failure the remaining cards are skipped, but control still reaches the removal of
    // the scratch folder.
    ok = ok && MakeCard(folder / "wlogo.avi", scratch, len, 146.8f, [&](Picture& p, float t) {
        const float a = Fade(t, len);
        for (auto& c : p.px)
            c = {0.04f * a, 0.05f * a, 0.08f * a};
        // A lantern: a warm disc that brightens, over the maker's name.
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                // Distance from the lantern's centre at (240, 126); the glow drops to 1/e every 40
                // pixels.
                const float d = std::hypot(x - kW / 2.0f, y - kH * 0.35f);
                p.Blend(x, y, {1.0f, 0.75f, 0.35f}, a * std::clamp(t / 2.0f, 0.0f, 1.0f) * std::exp(-d / 40.0f));
            }
        Text(p, "HARBOUR LANTERN", kH * 62 / 100, 4, {0.9f, 0.9f, 0.85f}, a);
        Text(p, "PRESENTS", kH * 78 / 100, 3, {0.7f, 0.7f, 0.75f}, a * std::clamp(t - 1.5f, 0.0f, 1.0f));
    });
    // This card lasts a second longer. The length given to MakeCard and the one given to Fade must
    // agree, or picture and sound end apart.
    ok = ok && MakeCard(folder / "intro.avi", scratch, len + 1.0f, 98.0f, [&](Picture& p, float t) {
        Sea(p, t + 3.0f, Fade(t, len + 1.0f));
        const int waterline = kH * 55 / 100;
        // Drawn from the smallest and highest to the largest and lowest, so nearer ships cover
        // farther ones.
        Ship(p, -60.0f + t * 55.0f, waterline + 6, 18.0f);
        Ship(p, kW + 40.0f - t * 40.0f, waterline + 30, 30.0f);
        Ship(p, kW * 0.3f + t * 20.0f, waterline + 70, 46.0f);
    });
    std::filesystem::remove_all(scratch);
    if (!ok) {
        std::fprintf(stderr, "gen-videos: cannot write the intro videos\n");
        return 1;
    }
    return 0;
}
