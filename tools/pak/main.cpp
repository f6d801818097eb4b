// pak: builds, lists and unpacks .pak archives.
//   pak create [--store] ARCHIVE FOLDER   every file below FOLDER, sorted;
//                                         LZHUF where it makes an entry smaller
//   pak list ARCHIVE                      name, flags, stored and unpacked size
//   pak extract ARCHIVE ENTRY OUTFILE     the entry's bytes, decoded
#include "engine/Bytes.h"
#include "engine/Files.h"
#include "engine/Lzhuf.h"
#include "engine/Pak.h"

#include <platform/files.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

int Usage()
{
    std::fprintf(stderr,
                 "usage: pak create [--store] ARCHIVE FOLDER\n"
                 "       pak list ARCHIVE\n"
                 "       pak extract ARCHIVE ENTRY OUTFILE\n");
    return 2;
}

// LoadFile reports failure by throwing an int, which becomes false here. The bytes are copied into
// data, and the buffer is freed only when LoadFile says the caller owns it.
bool ReadAll(const fs::path& path, std::vector<BYTE>& data)
{
    try {
        DWORD size = 0;
        bool owned = false;
        BYTE* bytes = LoadFile(path.c_str(), size, owned);
        data.assign(bytes, bytes + size);
        if (owned)
            std::free(bytes);
        return true;
    } catch (int) {
        return false;
    }
}

bool WriteAll(const char* path, const BYTE* data, std::size_t size)
{
    std::FILE* f = OpenFile(path, "wb");
    if (!f)
        return false;
    bool ok = std::fwrite(data, 1, size, f) == size;
    // The file is closed even after a short write, and the close counts too, since buffered bytes
    // may fail to reach the disk only then.
    return std::fclose(f) == 0 && ok;
}

// Reads every regular file below the folder into memory, lets BuildPak lay out the archive there,
// and writes it last. Any earlier failure leaves an existing archive untouched.
int Create(const char* archive, const char* folder, bool store)
{
    fs::path root = ResolvePath(folder);
    std::error_code ec;
    if (!fs::is_directory(root, ec)) {
        std::fprintf(stderr, "pak: %s is not a folder\n", folder);
        return 1;
    }
    std::vector<SPakFile> files;
    // The error_code forms keep the walk from throwing. An error ends the loop, so ec has to be
    // checked after it, or a partly listed folder would be packed as if complete.
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        // Folders are not entries themselves; they survive only in the names of their files, so an
        // empty one leaves no trace.
        if (!it->is_regular_file())
            continue;
        SPakFile f;
        // Relative to the root and with forward slashes: root/gfx/sea.bmp becomes gfx/sea.bmp.
        f.name = fs::relative(it->path(), root).generic_string();
        if (!ReadAll(it->path(), f.data)) {
            std::fprintf(stderr, "pak: cannot read %s\n", it->path().c_str());
            return 1;
        }
        files.push_back(std::move(f));
    }
    if (ec) {
        std::fprintf(stderr, "pak: cannot list %s: %s\n", folder, ec.message().c_str());
        return 1;
    }
    std::vector<BYTE> bytes;
    std::string error;
    if (!BuildPak(std::move(files), store, bytes, error)) {
        std::fprintf(stderr, "pak: %s\n", error.c_str());
        return 1;
    }
    if (!WriteAll(archive, bytes.data(), bytes.size())) {
        std::fprintf(stderr, "pak: cannot write %s\n", archive);
        return 1;
    }
    return 0;
}

// Maps the archive and reads its directory, printing the reason when either fails. Entries hold
// offsets into the mapping, so map must stay open as long as their data is used.
bool OpenArchive(const char* archive, MappedFile& map, std::vector<SPakEntry>& directory)
{
    if (!map.Open(archive)) {
        std::fprintf(stderr, "pak: cannot open %s\n", archive);
        return false;
    }
    // A null result means the directory is sound; otherwise it is the text that describes the
    // damage.
    if (const char* damage = ReadPakDirectory(map.Data(), map.Size(), directory)) {
        std::fprintf(stderr, "pak: %s: %s\n", archive, damage);
        return false;
    }
    return true;
}

int List(const char* archive)
{
    MappedFile map;
    std::vector<SPakEntry> directory;
    if (!OpenArchive(archive, map, directory))
        return 1;
    for (const SPakEntry& e : directory) {
        // A compressed entry begins with its unpacked size as a 32-bit value, so listing needs no
        // decoding. For a stored entry both sizes are the same.
        std::uint32_t unpacked = (e.flags & kPakCompressed) ? ReadU32(map.Data() + e.offset) : e.size;
        std::printf("%s\t%u\t%u\t%u\n", e.name, e.flags, e.size, unpacked);
    }
    return 0;
}

int Extract(const char* archive, const char* entryName, const char* outFile)
{
    MappedFile map;
    std::vector<SPakEntry> directory;
    if (!OpenArchive(archive, map, directory))
        return 1;
    std::string name(entryName);
    // Lookup uses backslashes, so either form may be typed: gfx/sea.bmp is looked up as
    // gfx\sea.bmp.
    for (char& c : name)
        if (c == '/')
            c = '\\';
    const SPakEntry* e = FindPakEntry(directory, name.c_str());
    if (!e) {
        std::fprintf(stderr, "pak: %s holds no %s\n", archive, entryName);
        return 1;
    }
    const BYTE* data = map.Data() + e->offset;
    bool ok;
    if (e->flags & kPakCompressed) {
        DWORD size = 0;
        // The decoder gets the whole entry, including the size at its front. It returns a block
        // this function must free, or null for damaged data, in which case no output file is
        // created.
        BYTE* block = LzhufDecode(data, e->size, size);
        if (!block) {
            std::fprintf(stderr, "pak: %s: damaged compressed entry %s\n", archive, entryName);
            return 1;
        }
        ok = WriteAll(outFile, block, size);
        std::free(block);
    } else {
        ok = WriteAll(outFile, data, e->size);
    }
    if (!ok) {
        std::fprintf(stderr, "pak: cannot write %s\n", outFile);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "create") == 0) {
        if (argc == 4)
            return Create(argv[2], argv[3], false);
        if (argc == 5 && std::strcmp(argv[2], "--store") == 0)
            return Create(argv[3], argv[4], true);
        return Usage();
    }
    if (argc == 3 && std::strcmp(argv[1], "list") == 0)
        return List(argv[2]);
    if (argc == 5 && std::strcmp(argv[1], "extract") == 0)
        return Extract(argv[2], argv[3], argv[4]);
    return Usage();
}
