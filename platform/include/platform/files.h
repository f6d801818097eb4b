// The file rules the game's paths are written for, on a POSIX file system:
// '\\' and '/' both separate, doubled separators count once, and names match
// without regard to case. Every open in the project goes through ResolvePath,
// so a path such as "Data\\Maps\\Sea.JPG" finds data/maps/sea.jpg.
// Also the two services the archive reader needs: a read-only mapping of a
// whole file and the search for the names that match a wildcard.
#pragma once

#include <platform/api.h>
#include <platform/types.h>

#include <cstdio>
#include <string>
#include <vector>

// The path as it exists on disk: separators made '/', doubled ones dropped,
// and each component matched case-insensitively against its folder. Where a
// component does not exist the rest is kept as written (so a file can be
// created under that name). Folders are never created.
PLATFORM_API std::string ResolvePath(const char* path);

// fopen through ResolvePath. A folder never opens as a file.
PLATFORM_API std::FILE* OpenFile(const char* path, const char* mode);

// open(2) through ResolvePath; -1 and errno on failure, EISDIR for a folder
// opened for reading.
PLATFORM_API int OpenFileDescriptor(const char* path, int flags, int mode = 0644);

PLATFORM_API bool IsRegularFile(const char* path);
PLATFORM_API bool IsDirectory(const char* path);

// A whole file mapped read-only. An empty file maps as no bytes.
class PLATFORM_API MappedFile {
public:
    MappedFile() = default;
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;
    MappedFile(MappedFile&& other) noexcept;
    MappedFile& operator=(MappedFile&& other) noexcept;
    ~MappedFile();

    // Maps path (resolved); randomAccess tells the system not to read ahead.
    bool Open(const char* path, bool randomAccess = true);
    void Close();

    bool IsOpen() const { return fd_ >= 0; }
    const BYTE* Data() const { return data_; }
    std::size_t Size() const { return size_; }

private:
    int fd_ = -1;
    const BYTE* data_ = nullptr;
    std::size_t size_ = 0;
};

struct FoundFile {
    std::string name; // as stored on disk, without the folder
    bool directory = false;
};

// The entries of the pattern's folder whose names match its last component,
// where '*' stands for any run of characters and '?' for one, without regard
// to case; "." and ".." are never listed. Sorted by name, case-insensitively,
// so the order does not depend on the file system.
PLATFORM_API std::vector<FoundFile> FindFiles(const char* pattern);
