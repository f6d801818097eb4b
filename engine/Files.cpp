/*
 * Reads whole files by name, first loose from disk, then from a .pak archive chosen by the folders
 * in the path. Archive lookups go through g_pak, the one mapped archive: OpenArchiveFor switches
 * it by way of OpenPak, and only then can FindEntry search its directory. A switch ends the life
 * of bytes that LoadFile handed out from the previous mapping.
 */
#include "engine/Files.h"

#include "engine/Bytes.h"
#include "engine/Log.h"
#include "engine/Lzhuf.h"
#include "engine/Pak.h"

#include <platform/files.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The one open archive.
struct OpenArchive {
    std::string path;
    MappedFile map;
    // Offsets in the directory count from the start of map, so both are replaced or cleared
    // together.
    std::vector<SPakEntry> directory;
};

OpenArchive g_pak;

const SPakEntry* FindEntry(const char* name)
{
    return FindPakEntry(g_pak.directory, name);
}

// The archive a path leads to: a lower-case copy of the path with one
// backslash for every run of separators; then, for each backslash of its
// folder from the left, the text before it plus ".pak". The first one that
// opens decides. entry := the rest of the path behind that backslash.
bool OpenArchiveFor(const char* path, std::string& entry)
{
    std::string lower;
    for (const char* p = path; *p; ++p) {
        char c = *p == '/' ? '\\' : AsciiLower(*p);
        if (c == '\\' && !lower.empty() && lower.back() == '\\')
            continue;
        lower += c;
    }
    std::size_t fileStart = lower.find_last_of('\\');
    if (fileStart == std::string::npos)
        return false;
    // For data\maps\sea.jpg the cuts are at 4 and 9. If data.pak opens, the entry is maps\sea.jpg
    // and data\maps.pak is not tried, even when data.pak lacks that entry.
    for (std::size_t cut = lower.find('\\'); cut != std::string::npos && cut <= fileStart;
         cut = lower.find('\\', cut + 1)) {
        if (OpenPak((lower.substr(0, cut) + ".pak").c_str())) {
            entry = lower.substr(cut + 1);
            return true;
        }
    }
    return false;
}

} // namespace

bool OpenPak(const char* path)
{
    // A repeat open keeps the mapping, so bytes already handed out from this archive stay valid.
    if (g_pak.map.IsOpen() && ComparePakNames(g_pak.path.c_str(), path) == 0)
        return true;
    // The new archive is built in locals and moved in after the last check, so a failure leaves
    // g_pak untouched.
    MappedFile map;
    if (!map.Open(path))
        return false;
    if (!IsPak(map.Data(), map.Size()))
        return false;
    std::vector<SPakEntry> directory;
    if (const char* damage = ReadPakDirectory(map.Data(), map.Size(), directory)) {
        LogPrintf("! Damaged PAK %s: %s", path, damage);
        return false;
    }
    g_pak.map = std::move(map);
    g_pak.path = path;
    g_pak.directory = std::move(directory);
    return true;
}

void ClosePak()
{
    g_pak.map.Close();
    g_pak.path.clear();
    g_pak.directory.clear();
}

BYTE* LoadFile(const char* path, DWORD& size, bool& owned)
{
    if (std::FILE* f = OpenFile(path, "rb")) {
        long length = -1;
        if (std::fseek(f, 0, SEEK_END) == 0)
            length = std::ftell(f);
        std::rewind(f);
        // ftell gives -1 on failure; the upper limit keeps the length within the DWORD size.
        if (length < 0 || static_cast<unsigned long>(length) >= 0xFFFFFFFFul) {
            std::fclose(f);
            // FatalError must not return: the code below goes on as if the length, the block and
            // the entry were good.
            FatalError("Can't open required file: ", path);
        }
        // One byte more for the end of text, and never a zero-size request.
        BYTE* block = static_cast<BYTE*>(std::malloc(static_cast<std::size_t>(length) + 1));
        if (!block) {
            std::fclose(f);
            FatalError("Can't allocate enought memory to load file", path);
        }
        std::size_t got = std::fread(block, 1, static_cast<std::size_t>(length), f);
        std::fclose(f);
        if (got != static_cast<std::size_t>(length)) {
            std::free(block);
            FatalError("Can't open required file: ", path);
        }
        block[length] = 0;
        size = static_cast<DWORD>(length);
        owned = true;
        return block;
    }

    std::string entryName;
    if (!OpenArchiveFor(path, entryName))
        FatalError("Can't open required file: ", path);
    const SPakEntry* entry = FindEntry(entryName.c_str());
    if (!entry)
        FatalError("File not found in PAK", entryName.c_str());
    const BYTE* data = g_pak.map.Data() + entry->offset;
    if (entry->flags & kPakCompressed) {
        // Here entry->size is the packed length; LzhufDecode sets size to the unpacked one.
        BYTE* block = LzhufDecode(data, entry->size, size);
        if (!block)
            FatalError("Damaged compressed file in PAK", entryName.c_str());
        owned = true;
        return block;
    }
    size = entry->size;
    owned = false;
    return const_cast<BYTE*>(data);
}

std::vector<BYTE> LoadFileCopy(const char* path)
{
    FileBytes file(path);
    return std::vector<BYTE>(file.data, file.data + file.size);
}

bool FileExists(const char* path)
{
    if (std::FILE* f = OpenFile(path, "rb")) {
        std::fclose(f);
        return true;
    }
    std::string entryName;
    // The order matters: FindEntry searches the archive that OpenArchiveFor has just made current.
    return OpenArchiveFor(path, entryName) && FindEntry(entryName.c_str()) != nullptr;
}

bool FindFileExtension(const char* path, std::string& extension)
{
    std::vector<FoundFile> found = FindFiles((std::string(path) + ".*").c_str());
    if (!found.empty()) {
        // A folder listed first is passed over for the second match; a folder that is the only
        // match is ignored and the archive is searched.
        std::size_t pick = (found[0].directory && found.size() > 1) ? 1 : 0;
        if (!found[pick].directory || pick == 1) {
            // Cuts at the first dot, so sea.tar.gz gives .tar.gz.
            std::size_t dot = found[pick].name.find('.');
            extension = dot == std::string::npos ? std::string() : found[pick].name.substr(dot);
            return true;
        }
    }

    std::string entryName;
    if (!OpenArchiveFor(path, entryName))
        return false;
    std::string prefix = entryName + '.';
    // Needs the directory in strcmp order: the first name not below the prefix is the first one
    // that starts with it, if there is one. For maps\sea the added dot keeps maps\seabed.jpg out,
    // and skipping 8 characters of maps\sea.jpg leaves .jpg.
    auto it = std::lower_bound(g_pak.directory.begin(), g_pak.directory.end(), prefix,
                               [](const SPakEntry& e, const std::string& key) { return std::strcmp(e.name, key.c_str()) < 0; });
    if (it == g_pak.directory.end() || std::strncmp(it->name, prefix.c_str(), prefix.size()) != 0)
        return false;
    extension = it->name + entryName.size();
    return true;
}
