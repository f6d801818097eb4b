// The .pak archive format: magic 0x00001980, entry count, then 272-byte
// directory entries (flags, data offset, stored size, 260-byte name) sorted by
// lower-case name, then the entry data. Flag bit 0 marks an LZHUF entry.
// Reading a directory and building an archive; LoadFile (Files.h) serves the
// game, these serve it and the archive tool.
#pragma once

#include <platform/types.h>

#include <string>
#include <vector>

constexpr std::uint32_t kPakMagic = 0x00001980;
constexpr std::uint32_t kPakCompressed = 1;
constexpr std::size_t kPakEntrySize = 272;
constexpr std::size_t kPakNameSize = 260;

struct SPakEntry {
    std::uint32_t flags;
    std::uint32_t offset;
    std::uint32_t size;
    const char* name; // inside the archive bytes
};

// Compares names as the directory is sorted: bytes of the lower-case names.
int ComparePakNames(const char* a, const char* b);

// False for bytes that are not an archive (too short, wrong magic).
bool IsPak(const BYTE* data, std::size_t size);
// The directory of an archive; a reason when it is damaged (directory, names
// or data past the end, a name without its end, entries out of order), so no
// later read can leave the archive's bytes.
const char* ReadPakDirectory(const BYTE* data, std::size_t size, std::vector<SPakEntry>& directory);
// The entry of that name (without regard to case), or null.
const SPakEntry* FindPakEntry(const std::vector<SPakEntry>& directory, const char* name);

struct SPakFile {
    std::string name; // relative path, any case, either separator
    std::vector<BYTE> data;
};

// An archive of the files: names lower-cased and backslash-separated, sorted,
// each entry LZHUF-compressed when that makes it smaller (never with store).
// False and a reason for a name too long, a name twice, or 4 GiB of data.
bool BuildPak(std::vector<SPakFile> files, bool store, std::vector<BYTE>& archive, std::string& error);
