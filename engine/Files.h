// Whole-file reading for every data file of the game: a loose file on disk, or
// else an entry of the first .pak archive named after a folder of its path
// (data\maps\sea.jpg: data.pak holding maps\sea.jpg, then data\maps.pak
// holding sea.jpg). One archive is mapped at a time; it is global state of
// this module.
#pragma once

#include <platform/types.h>

#include <cstdlib>
#include <string>
#include <vector>

// The whole file. owned = true: a heap block (std::malloc) the caller frees
// with std::free; it carries one zero byte behind its end, so text can be
// parsed in place. owned = false: read-only bytes inside the open archive's
// mapping, valid only until another archive opens; copy them at once.
// A missing file or entry ends in FatalError.
BYTE* LoadFile(const char* path, DWORD& size, bool& owned);

// The whole file as bytes of its own, safe past the next archive switch.
std::vector<BYTE> LoadFileCopy(const char* path);

// The whole file from LoadFile for one scope, freed when the block is owned.
struct FileBytes {
    BYTE* data = nullptr;
    DWORD size = 0;
    bool owned = false;
    explicit FileBytes(const char* path) { data = LoadFile(path, size, owned); }
    ~FileBytes()
    {
        if (owned)
            std::free(data);
    }
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
};

// True when the file exists loose or inside the archive its path leads to.
// May switch the open archive, like LoadFile.
bool FileExists(const char* path);

// The extension (from its '.') of the first file named path.*, loose or in
// an archive.
bool FindFileExtension(const char* path, std::string& extension);

// True when the archive is, or already was, the open one. A file that is not
// a well-formed archive never opens; the archive open before stays open.
bool OpenPak(const char* path);
void ClosePak();
