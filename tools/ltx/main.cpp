// ltx: converts configurations between their forms.
//   ltx scramble IN OUT.binary    text -> scrambled text (the build's default
//                                 key when no system configuration is loaded)
//   ltx unscramble IN OUT.ltx     scrambled -> text
//   ltx compile IN OUT.btx        any form -> compiled
//   ltx dump IN                   any form -> text on stdout
// The form of IN follows its last extension: .binary, .btx, else text.
#include "engine/Config.h"
#include "engine/Files.h"

#include <platform/files.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The result is meant as the exit status: 2 for wrong usage, against 1 for a file that failed.
int Usage()
{
    std::fprintf(stderr,
                 "usage: ltx scramble IN OUT.binary\n"
                 "       ltx unscramble IN OUT.ltx\n"
                 "       ltx compile IN OUT.btx\n"
                 "       ltx dump IN\n");
    return 2;
}

bool EndsWith(const std::string& s, const char* tail)
{
    std::size_t n = std::strlen(tail);
    // The length test must come first, or the subtraction would wrap round for a string shorter
    // than the tail. Case matters.
    return s.size() >= n && s.compare(s.size() - n, n, tail) == 0;
}

// Gives null after printing the reason itself, so callers only have to return 1.
std::unique_ptr<CConfig> Read(const char* path)
{
    std::string name(path);
    // Only the end of the name counts: "a.btx.binary" is read as scrambled, and "a.BTX" as text.
    CConfig::EForm form = EndsWith(name, ".binary") ? CConfig::FormScrambled
                        : EndsWith(name, ".btx")    ? CConfig::FormCompiled
                                                    : CConfig::FormText;
    DWORD size = 0;
    // LoadFile sets this when the buffer is ours to free. Both the normal and the damaged path
    // below must honour it.
    bool owned = false;
    BYTE* data = nullptr;
    try {
        data = LoadFile(path, size, owned);
    } catch (int) {
        std::fprintf(stderr, "ltx: cannot open %s\n", path);
        return nullptr;
    }
    try {
        // The buffer is freed right after construction, so the configuration must not go on
        // pointing into it.
        auto config = std::make_unique<CConfig>(data, static_cast<std::size_t>(size), form);
        if (owned)
            std::free(data);
        return config;
    } catch (int) {
        if (owned)
            std::free(data);
        std::fprintf(stderr, "ltx: %s is damaged\n", path);
        return nullptr;
    }
}

// Serves both scramble and unscramble, which differ only in the extension they demand. It is
// checked before anything is read or written.
int SaveAs(const char* in, const char* out, const char* extension)
{
    if (!EndsWith(out, extension)) {
        std::fprintf(stderr, "ltx: %s must end in %s\n", out, extension);
        return 2;
    }
    std::unique_ptr<CConfig> config = Read(in);
    if (!config)
        return 1;
    if (!config->Save(out)) {
        std::fprintf(stderr, "ltx: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int Compile(const char* in, const char* out)
{
    std::unique_ptr<CConfig> config = Read(in);
    if (!config)
        return 1;
    std::vector<BYTE> bytes = config->Compile();
    std::FILE* f = OpenFile(out, "wb");
    // A failed open and a short write both end in the one error message below.
    bool ok = f && std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closing flushes buffered bytes, so a full disk may show only here; a successful fwrite alone
    // is not enough.
    if (f && std::fclose(f) != 0)
        ok = false;
    if (!ok) {
        std::fprintf(stderr, "ltx: cannot write %s\n", out);
        return 1;
    }
    return 0;
}

int Dump(const char* in)
{
    std::unique_ptr<CConfig> config = Read(in);
    if (!config)
        return 1;
    std::vector<char> text;
    config->BuildText(false, text);
    // Written by length, so the text needs no terminator. Errors go to stderr, which keeps stdout
    // free for the text.
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // argc counts the program name too. The match is exact, so a missing or extra argument falls
    // through to the usage text.
    if (argc == 4 && std::strcmp(argv[1], "scramble") == 0)
        return SaveAs(argv[2], argv[3], ".binary");
    if (argc == 4 && std::strcmp(argv[1], "unscramble") == 0)
        return SaveAs(argv[2], argv[3], ".ltx");
    if (argc == 4 && std::strcmp(argv[1], "compile") == 0)
        return Compile(argv[2], argv[3]);
    if (argc == 3 && std::strcmp(argv[1], "dump") == 0)
        return Dump(argv[2]);
    return Usage();
}
