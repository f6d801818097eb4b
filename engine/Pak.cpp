/*
 * Reads and builds archives of named files held in memory. ReadPakDirectory turns the bytes into
 * entries and refuses a damaged table; FindPakEntry then searches those entries by halves, which
 * works only on the strictly ascending order that the reader enforces. BuildPak produces that
 * order by normalising the names and sorting them with the same comparison. Entry names point into
 * the archive bytes, so these must outlive the directory.
 */
#include "engine/Pak.h"

#include "engine/Bytes.h"
#include "engine/Lzhuf.h"

#include <algorithm>
#include <cstring>

int ComparePakNames(const char* a, const char* b)
{
    return CompareNoCase(a, b);
}

bool IsPak(const BYTE* data, std::size_t size)
{
    return size >= 8 && ReadU32(data) == kPakMagic;
}

const char* ReadPakDirectory(const BYTE* data, std::size_t size, std::vector<SPakEntry>& directory)
{
    directory.clear();
    if (!IsPak(data, size))
        return "not an archive";
    std::uint64_t count = ReadU32(data + 4);
    // The count is widened to 64 bits so that a huge one cannot wrap the product; a count of 2
    // needs 8 + 2 * 272 = 552 bytes.
    if (8 + count * kPakEntrySize > size)
        return "directory past the end of the file";
    directory.reserve(static_cast<std::size_t>(count));
    for (std::uint64_t i = 0; i < count; ++i) {
        const BYTE* e = data + 8 + i * kPakEntrySize;
        SPakEntry entry{ReadU32(e), ReadU32(e + 4), ReadU32(e + 8), reinterpret_cast<const char*>(e + 12)};
        if (!std::memchr(entry.name, 0, kPakNameSize))
            return "entry name without an end";
        if (static_cast<std::uint64_t>(entry.offset) + entry.size > size)
            return "entry data past the end of the file";
        if ((entry.flags & kPakCompressed) && entry.size < 4)
            return "compressed entry without a size";
        // Equality fails too, so a name occurs once and the binary search has a single answer.
        if (!directory.empty() && ComparePakNames(directory.back().name, entry.name) >= 0)
            return "directory out of order";
        directory.push_back(entry);
    }
    return nullptr;
}

const SPakEntry* FindPakEntry(const std::vector<SPakEntry>& directory, const char* name)
{
    auto it = std::lower_bound(directory.begin(), directory.end(), name,
                               [](const SPakEntry& e, const char* key) { return ComparePakNames(e.name, key) < 0; });
    if (it == directory.end() || ComparePakNames(it->name, name) != 0)
        return nullptr;
    return &*it;
}

bool BuildPak(std::vector<SPakFile> files, bool store, std::vector<BYTE>& archive, std::string& error)
{
    for (SPakFile& f : files) {
        // Names are normalised before the sort, so that two spellings of one path become equal
        // neighbours and are caught below.
        for (char& c : f.name)
            c = c == '/' ? '\\' : AsciiLower(c);
        if (f.name.empty() || f.name.size() >= kPakNameSize) {
            error = "name too long for an archive: " + f.name;
            return false;
        }
    }
    std::sort(files.begin(), files.end(),
              [](const SPakFile& a, const SPakFile& b) { return ComparePakNames(a.name.c_str(), b.name.c_str()) < 0; });
    for (std::size_t i = 1; i < files.size(); ++i) {
        if (files[i].name == files[i - 1].name) {
            error = "two files named " + files[i].name;
            return false;
        }
    }

    std::uint64_t offset = 8 + kPakEntrySize * files.size();
    // The whole table is reserved and zeroed first, so data can be appended while the entries are
    // filled in.
    archive.assign(static_cast<std::size_t>(offset), 0);
    PutU32(archive.data(), kPakMagic);
    PutU32(archive.data() + 4, static_cast<std::uint32_t>(files.size()));
    for (std::size_t i = 0; i < files.size(); ++i) {
        const SPakFile& f = files[i];
        std::uint32_t flags = 0;
        std::vector<BYTE> packed;
        if (!store) {
            packed = LzhufEncode(f.data.data(), f.data.size());
            if (packed.size() < f.data.size())
                flags = kPakCompressed;
        }
        const std::vector<BYTE>& body = flags ? packed : f.data;
        // Has to come before the casts to 32 bits below.
        if (offset + body.size() > 0xFFFFFFFFull) {
            error = "archive over 4 GiB";
            return false;
        }
        // Taken afresh on each pass, because the insert below may move the archive's storage.
        BYTE* e = archive.data() + 8 + i * kPakEntrySize;
        PutU32(e, flags);
        PutU32(e + 4, static_cast<std::uint32_t>(offset));
        PutU32(e + 8, static_cast<std::uint32_t>(body.size()));
        std::memcpy(e + 12, f.name.c_str(), f.name.size() + 1);
        archive.insert(archive.end(), body.begin(), body.end());
        offset += body.size();
    }
    return true;
}
