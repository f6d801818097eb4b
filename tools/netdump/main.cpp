// netdump: prints the game messages held in a stream of network frames (the
// 17-byte header and its payload, as the network library posts them to the
// game's window), one after another, or says why a frame was refused.
//
//   netdump [--host] [FILE | -]
//
// Without FILE (or with "-") the frames are read from standard input. With
// --host the log lines carry the host's role. Exit status: 0 when every frame
// was read, 1 when one was refused, 2 when the input could not be read.
#include "game/GameMessage.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The text as a quoted line: anything but printable ASCII as \xNN.
std::string Quote(const char* text)
{
    std::string out = "\"";
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        if (*p >= 0x20 && *p < 0x7F && *p != '"' && *p != '\\') {
            out += static_cast<char>(*p);
        } else {
            char esc[8];
            std::snprintf(esc, sizeof esc, "\\x%02X", *p);
            out += esc;
        }
    }
    return out + "\"";
}

bool ReadAll(FILE* f, std::vector<std::uint8_t>& out)
{
    std::uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out.insert(out.end(), chunk, chunk + n);
    return !std::ferror(f);
}

int Usage()
{
    std::fprintf(stderr, "usage: netdump [--host] [FILE | -]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    bool host = false;
    const char* path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--host") == 0)
            host = true;
        else if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0)
            return Usage();
        else if (!path)
            path = argv[i];
        else
            return Usage();
    }

    std::vector<std::uint8_t> bytes;
    if (!path || std::strcmp(path, "-") == 0) {
        if (!ReadAll(stdin, bytes)) {
            std::fprintf(stderr, "netdump: cannot read standard input\n");
            return 2;
        }
    } else {
        FILE* f = std::fopen(path, "rb");
        if (!f) {
            std::fprintf(stderr, "netdump: cannot open %s\n", path);
            return 2;
        }
        bool ok = ReadAll(f, bytes);
        std::fclose(f);
        if (!ok) {
            std::fprintf(stderr, "netdump: cannot read %s\n", path);
            return 2;
        }
    }

    int status = 0;
    std::size_t offset = 0;
    for (int index = 1; offset < bytes.size(); ++index) {
        const std::uint8_t* frame = bytes.data() + offset;
        std::size_t left = bytes.size() - offset;
        NetHeader h;
        NetFrameError fe = DecodeNetHeader(frame, left, h);
        if (fe != NetFrameError::None) {
            // Without a whole frame there is no telling where the next begins.
            std::printf("frame %d at %zu: refused: %s\n", index, offset, NetFrameErrorText(fe));
            return 1;
        }
        const char* error = nullptr;
        std::unique_ptr<GameMessage> m(GameMessageFromFrame(frame, left, nullptr, &error));
        std::printf("frame %d at %zu: cmd %u, %s, from %u, to %u, %u payload bytes\n", index, offset, h.cmd,
                    NetMessageKindName(h.kind), h.idFrom, h.idTo, h.size);
        if (m) {
            std::printf("  code %d from %d reserved %d a %d b %d", m->code, m->from, m->reserved, m->text ? 0 : m->a,
                        m->b);
            if (m->text)
                std::printf(" text %s", Quote(m->text).c_str());
            char line[128];
            FormatNetLogLine(line, sizeof line, host, "RECEIVE", m->code);
            std::printf("\n  %s\n", line);
        } else {
            std::printf("  refused: %s\n", error);
            status = 1;
        }
        offset += kNetHeaderSize + h.size;
    }
    return status;
}
