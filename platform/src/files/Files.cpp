/*
 * Opens, maps and lists files by paths that may use either separator and differ in letter case
 * from the names on disk. ResolvePath turns such a path into one the file system knows; the
 * openers, the type tests and FindFiles go through it, FindFiles for the folder part alone.
 * MappedFile builds on OpenFileDescriptor and owns the descriptor and the read-only view together
 * until it is closed, moved from or destroyed. Failures come back as null, -1, false or an empty
 * list, and the two openers leave the reason in errno.
 */
#include <platform/files.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Folds ASCII letters only, whatever the locale; bytes of multi-byte characters pass unchanged and
// so must match exactly.
char FoldCase(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (FoldCase(*a) != FoldCase(*b))
            return false;
    // At least one string has ended here, so this holds only if both have; "ab" and "abc" differ.
    return *a == *b;
}

int CompareNoCase(const std::string& a, const std::string& b)
{
    std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // Compared as unsigned so that bytes above 0x7F sort after ASCII even where char is
        // signed.
        unsigned char x = static_cast<unsigned char>(FoldCase(a[i]));
        unsigned char y = static_cast<unsigned char>(FoldCase(b[i]));
        if (x != y)
            return x < y ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool Exists(const std::string& path)
{
    struct stat st;
    // lstat does not follow links, so a dangling link still counts as an existing name and is not
    // searched for under another case.
    return ::lstat(path.c_str(), &st) == 0;
}

// Components of the path with both separators; empty ones (doubled or
// trailing separators) are dropped.
std::vector<std::string> SplitPath(const char* path, bool& absolute)
{
    std::vector<std::string> parts;
    absolute = *path == '/' || *path == '\\';
    std::string part;
    // The terminator is handled like a separator before the loop ends; otherwise the last
    // component would be lost.
    for (const char* p = path;; ++p) {
        if (*p == '/' || *p == '\\' || *p == 0) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
            if (*p == 0)
                break;
        } else {
            part += *p;
        }
    }
    return parts;
}

// The entry of folder whose name equals name without regard to case; the
// lowest such name when several differ only in case, so the choice is stable.
bool MatchInFolder(const std::string& folder, const std::string& name, std::string& found)
{
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return false;
    bool any = false;
    while (dirent* e = ::readdir(dir)) {
        if (EqualNoCase(e->d_name, name.c_str()) && (!any || std::strcmp(e->d_name, found.c_str()) < 0)) {
            found = e->d_name;
            any = true;
        }
    }
    ::closedir(dir);
    return any;
}

bool WildcardMatch(const char* pattern, const char* name)
{
    // Iterative match with one backtracking point for the last '*'.
    const char* star = nullptr;
    const char* resume = nullptr;
    while (*name) {
        if (*pattern == '*') {
            star = pattern++;
            resume = name;
        } else if (*pattern == '?' || (*pattern && FoldCase(*pattern) == FoldCase(*name))) {
            ++pattern;
            ++name;
        } else if (star) {
            // Let the last '*' take one more character and try again. With "*b" on "abab" the b
            // first matches at index 1, the pattern runs out before the name does, and the retries
            // end with the b at index 3.
            pattern = star + 1;
            name = ++resume;
        } else {
            return false;
        }
    }
    while (*pattern == '*')
        ++pattern;
    return *pattern == 0;
}

bool IsReadMode(const char* mode)
{
    return mode[0] == 'r' && !std::strchr(mode, '+');
}

} // namespace

std::string ResolvePath(const char* path)
{
    if (!path)
        return std::string();
    bool absolute = false;
    std::vector<std::string> parts = SplitPath(path, absolute);
    std::string result = absolute ? "/" : "";
    auto append = [&](std::string& to, const std::string& part) {
        if (!to.empty() && to.back() != '/')
            to += '/';
        to += part;
    };

    // The common case: the path exists as written once separators are fixed.
    std::string direct = result;
    for (const std::string& part : parts)
        append(direct, part);
    if (Exists(direct))
        return direct;

    std::size_t i = 0;
    for (; i < parts.size(); ++i) {
        const std::string& part = parts[i];
        std::string exact = result;
        append(exact, part);
        // An exact name wins over one that differs in case, and the dot components are kept as
        // they are, without a lookup.
        if (part == "." || part == ".." || Exists(exact)) {
            result = exact;
            continue;
        }
        std::string found;
        if (!MatchInFolder(result, part, found))
            break;
        append(result, found);
    }
    // From the first component that can't be found, the rest is kept as written, so new files can
    // be created. If only "data" exists, "Data\New\x.txt" becomes "data/New/x.txt".
    for (; i < parts.size(); ++i)
        append(result, parts[i]);
    return result;
}

std::FILE* OpenFile(const char* path, const char* mode)
{
    std::string resolved = ResolvePath(path);
    if (resolved.empty()) {
        errno = ENOENT;
        return nullptr;
    }
    if (IsReadMode(mode)) {
        struct stat st;
        // fopen can succeed on a directory in a pure read mode and fail only at the first read, so
        // that case is turned into an error here. Modes that write are refused by fopen itself.
        if (::stat(resolved.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
            errno = EISDIR;
            return nullptr;
        }
    }
    return std::fopen(resolved.c_str(), mode);
}

int OpenFileDescriptor(const char* path, int flags, int mode)
{
    std::string resolved = ResolvePath(path);
    if (resolved.empty()) {
        errno = ENOENT;
        return -1;
    }
    int fd = ::open(resolved.c_str(), flags | O_CLOEXEC, mode);
    if (fd >= 0 && (flags & O_ACCMODE) == O_RDONLY) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd);
            // Set after the close, which could overwrite errno.
            errno = EISDIR;
            return -1;
        }
    }
    return fd;
}

bool IsRegularFile(const char* path)
{
    struct stat st;
    // stat follows links, so a link to a regular file counts as one. A null path resolves to an
    // empty string, for which stat fails.
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool IsDirectory(const char* path)
{
    struct stat st;
    return ::stat(ResolvePath(path).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

MappedFile::MappedFile(MappedFile&& other) noexcept
    : fd_(other.fd_), data_(other.data_), size_(other.size_)
{
    other.fd_ = -1;
    other.data_ = nullptr;
    other.size_ = 0;
}

MappedFile& MappedFile::operator=(MappedFile&& other) noexcept
{
    if (this != &other) {
        // Close leaves this object empty, so the swaps hand that empty state to other. Without the
        // self test, assigning an object to itself would drop its own mapping.
        Close();
        std::swap(fd_, other.fd_);
        std::swap(data_, other.data_);
        std::swap(size_, other.size_);
    }
    return *this;
}

MappedFile::~MappedFile()
{
    Close();
}

bool MappedFile::Open(const char* path, bool randomAccess)
{
    // The old file is released first, so after a failed Open the object is closed rather than
    // still showing the previous file.
    Close();
    int fd = OpenFileDescriptor(path, O_RDONLY);
    if (fd < 0)
        return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    std::size_t size = static_cast<std::size_t>(st.st_size);
    const BYTE* data = nullptr;
    // mmap rejects a length of zero, so an empty file opens successfully with a null data pointer
    // and size 0.
    if (size > 0) {
        void* view = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
        if (view == MAP_FAILED) {
            ::close(fd);
            return false;
        }
        if (randomAccess)
            ::madvise(view, size, MADV_RANDOM);
        data = static_cast<const BYTE*>(view);
    }
    fd_ = fd;
    data_ = data;
    size_ = size;
    return true;
}

void MappedFile::Close()
{
    // The view needs its old size to be unmapped, so the fields are reset last. That reset also
    // makes a second Close harmless.
    if (data_)
        ::munmap(const_cast<BYTE*>(data_), size_);
    if (fd_ >= 0)
        ::close(fd_);
    fd_ = -1;
    data_ = nullptr;
    size_ = 0;
}

std::vector<FoundFile> FindFiles(const char* pattern)
{
    std::vector<FoundFile> found;
    if (!pattern)
        return found;
    // Split off the last component before resolving: it holds the wildcards.
    std::string text(pattern);
    std::size_t cut = text.find_last_of("/\\");
    std::string mask = cut == std::string::npos ? text : text.substr(cut + 1);
    std::string folder;
    if (cut != std::string::npos) {
        folder = ResolvePath(text.substr(0, cut + 1).c_str());
        if (folder.empty())
            folder = "/";
    }
    // A pattern that ends in a separator names no entries and finds nothing.
    if (mask.empty())
        return found;
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (!dir)
        return found;
    while (dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0)
            continue;
        if (!WildcardMatch(mask.c_str(), e->d_name))
            continue;
        FoundFile f;
        f.name = e->d_name;
        std::string full = folder.empty() ? f.name : folder + (folder.back() == '/' ? "" : "/") + f.name;
        struct stat st;
        f.directory = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        found.push_back(std::move(f));
    }
    ::closedir(dir);
    std::sort(found.begin(), found.end(), [](const FoundFile& a, const FoundFile& b) {
        int c = CompareNoCase(a.name, b.name);
        // readdir gives no useful order. Names that differ only in case fall back to byte order,
        // so the result is stable: "a.txt", "B.txt", "b.txt".
        return c != 0 ? c < 0 : a.name < b.name;
    });
    return found;
}
