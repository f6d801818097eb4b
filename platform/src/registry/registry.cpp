// The registry kept in a text file. The file is read again whenever it
// changed on disk since we last read or wrote it, and every change writes a
// new file beside it and renames it over the old one.
//
// File form: one "[path]" line per key (components joined by '\'), followed by
// its values as "name=data" lines, "@" naming the default value. Bytes below
// 0x20, '%', and the characters that would end a field are written as %XX.
#include <platform/registry.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

// Offers registry calls over an in-memory tree that mirrors one file. Each call but RegCloseKey
// takes g_mutex, lets Refresh reload the tree if the file changed, and then finds its key by
// walking a path from g_root. A handle holds that path and not a pointer into the tree, so it
// outlives reloads, and a key deleted meanwhile shows up as a failed walk. Calls that change the
// tree end in Save, and if that fails they call Refresh again, so memory falls back to what the
// file holds.
struct HKEY__ {
    std::vector<std::string> path; // lower-cased components below the root
};

namespace {

// Folds ASCII letters only, so the result does not depend on the locale and other bytes stay as
// they are.
std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

struct Value {
    std::string name; // as first written
    std::string data;
};

// A key owns its children, so erasing one from the map frees everything below it.
struct Key {
    std::string name; // as first written
    std::map<std::string, std::unique_ptr<Key>> children; // by lower-cased name
    std::map<std::string, Value> values;                  // by lower-cased name; "" is the default
};

// Save renames a new file into place, which normally changes the inode, so a replacement shows
// even when size and time match.
struct FileStamp {
    bool valid = false;
    bool exists = false;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{};

    // An invalid stamp equals nothing, not even another invalid one, which is how Save forces a
    // reload. Two stamps of a missing file are equal, so an absent file is not looked for beyond
    // the stat.
    bool operator==(const FileStamp& o) const
    {
        return valid && o.valid && exists == o.exists && dev == o.dev && ino == o.ino &&
               size == o.size && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
    }
};

// Guards the tree, the stamp and the handle set. It is not recursive, and the helpers that use
// these expect the caller to hold it.
std::mutex g_mutex;
Key g_root;
std::string g_loadedPath;
FileStamp g_stamp;
// Handles given out and not yet closed. Looking a pointer up here first avoids reading through one
// that is stale or made up.
std::set<HKEY__*> g_handles;

// Read anew on every Refresh, so a change of the environment switches to another file at the next
// call.
std::string RegistryPath()
{
    if (const char* p = std::getenv("KELVOR_REGISTRY"); p && *p)
        return p;
    const char* home = std::getenv("HOME");
    return std::string(home && *home ? home : ".") + "/.config/kelvor/registry";
}

FileStamp Stamp(const std::string& path)
{
    FileStamp s;
    s.valid = true;
    struct stat st;
    if (::stat(path.c_str(), &st) != 0)
        return s;
    s.exists = true;
    s.dev = st.st_dev;
    s.ino = st.st_ino;
    s.size = st.st_size;
    s.mtime = st.st_mtim;
    return s;
}

bool NeedsEscape(unsigned char c, const char* specials)
{
    return c < 0x20 || c == 0x7F || c == '%' || std::strchr(specials, c);
}

// With '=' among the specials, "a=b" becomes "a%3Db". '%' is escaped whatever the specials, so
// Unescape can reverse the result.
std::string Escape(const std::string& s, const char* specials)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : s) {
        if (NeedsEscape(c, specials)) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Unescape(const std::string& s)
{
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // A '%' without two hex digits after it is kept as it stands, so "50%" reads as "50%".
        if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

std::vector<std::string> SplitPath(const char* text)
{
    std::vector<std::string> parts;
    if (!text)
        return parts;
    std::string cur;
    for (const char* p = text;; ++p) {
        if (*p == '\\' || *p == '\0') {
            // Empty components are dropped, so leading, trailing and doubled separators make no
            // difference.
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
            if (*p == '\0')
                break;
        } else {
            cur += *p;
        }
    }
    return parts;
}

Key* Child(Key* key, const std::string& name, bool create)
{
    std::string lower = Lower(name);
    auto it = key->children.find(lower);
    if (it != key->children.end())
        return it->second.get();
    if (!create)
        return nullptr;
    auto child = std::make_unique<Key>();
    child->name = name;
    Key* raw = child.get();
    key->children.emplace(lower, std::move(child));
    return raw;
}

// An empty path gives the root. created is set to true when something was added but is not cleared
// otherwise, so the caller must start it at false.
Key* Walk(const std::vector<std::string>& path, bool create, bool* created = nullptr)
{
    Key* key = &g_root;
    for (const std::string& part : path) {
        Key* next = Child(key, part, false);
        if (!next) {
            if (!create)
                return nullptr;
            next = Child(key, part, true);
            if (created)
                *created = true;
        }
        key = next;
    }
    return key;
}

void Parse(FILE* f)
{
    g_root = Key{};
    Key* current = nullptr;
    char buffer[8192];
    std::string line;
    while (std::fgets(buffer, sizeof buffer, f)) {
        line += buffer;
        // A chunk without a newline is part of a line longer than the buffer, so more is read
        // unless the file has ended.
        if (line.empty() || line.back() != '\n')
            if (!std::feof(f))
                continue;
        // Stripping '\r' costs no data, as Write escapes a real one as %0D.
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
            std::vector<std::string> parts;
            // Split first and unescape after, so that a %5C within a component does not become a
            // separator.
            for (const std::string& raw : SplitPath(line.substr(1, line.size() - 2).c_str()))
                parts.push_back(Unescape(raw));
            current = Walk(parts, true);
        } else if (current && !line.empty() && line[0] != '#') {
            // The first '=' ends the name, as Write escapes those inside it: "a=b=c" is the value
            // a with the data "b=c".
            std::size_t eq = line.find('=');
            if (eq != std::string::npos) {
                std::string rawName = line.substr(0, eq);
                // A bare "@" is the default value; a value really named "@" is written as %40.
                std::string name = rawName == "@" ? "" : Unescape(rawName);
                current->values[Lower(name)] = {name, Unescape(line.substr(eq + 1))};
            }
        }
        line.clear();
    }
}

void Write(FILE* f, const Key& key, const std::string& path)
{
    if (!path.empty()) {
        std::fprintf(f, "[%s]\n", path.c_str());
        for (const auto& [lower, v] : key.values) {
            // A leading '[' or '#' would make the line read back as a key or a remark, so names
            // escape these too.
            std::string name = v.name.empty() ? "@" : Escape(v.name, "=@[#");
            std::fprintf(f, "%s=%s\n", name.c_str(), Escape(v.data, "").c_str());
        }
    }
    // path is escaped already, so just the new component is. Escaping the whole again would turn
    // its '%' into %25.
    for (const auto& [lower, child] : key.children)
        Write(f, *child, path.empty() ? Escape(child->name, "[]\\") : path + "\\" + Escape(child->name, "[]\\"));
}

// Brings the tree in line with the file; a missing file is an empty registry.
void Refresh()
{
    std::string path = RegistryPath();
    FileStamp now = Stamp(path);
    if (path == g_loadedPath && now == g_stamp)
        return;
    // This frees every Key, so pointers from Walk or Resolve must not be kept across a Refresh.
    g_root = Key{};
    g_loadedPath = path;
    // The stamp was taken before reading, so a file replaced in between differs from it and is
    // read again next time.
    g_stamp = now;
    if (!now.exists)
        return;
    if (FILE* f = std::fopen(path.c_str(), "r")) {
        Parse(f);
        std::fclose(f);
    }
}

// Makes the folders above path, not path itself. For "/a/b/c" it checks "/a/b" and, if that is
// missing, first calls itself to get "/a".
bool MakeFolders(const std::string& path)
{
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return true;
    std::string dir = path.substr(0, slash);
    struct stat st;
    if (::stat(dir.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (!MakeFolders(dir))
        return false;
    // EEXIST counts as success, since another process may have made the folder after the stat.
    return ::mkdir(dir.c_str(), 0700) == 0 || errno == EEXIST;
}

// Writes the whole tree to a new file and renames it over the old one. On
// failure the change is dropped: the next call reads the file again.
LONG Save()
{
    // Refresh sets this path, so it must have run under the same lock.
    const std::string& path = g_loadedPath;
    if (!MakeFolders(path)) {
        g_stamp = {};
        return ERROR_ACCESS_DENIED;
    }
    // The new file sits in the same folder because rename can't cross file systems.
    std::string temp = path + ".XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        g_stamp = {};
        return ERROR_ACCESS_DENIED;
    }
    ::fchmod(fd, 0600);
    FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        ::unlink(temp.c_str());
        g_stamp = {};
        return ERROR_CANTWRITE;
    }
    std::fprintf(f, "# kelvor registry\n");
    Write(f, g_root, "");
    // fflush hands the buffered text to the system and fsync pushes it to disk, both before the
    // rename, so the old file is not replaced by a partly written one.
    bool ok = std::fflush(f) == 0 && ::fsync(fd) == 0;
    // fclose comes first in the expression so that it runs even when ok is already false.
    ok = std::fclose(f) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        g_stamp = {};
        return ERROR_CANTWRITE;
    }
    // Stamps our own write, so the next Refresh does not read it back.
    g_stamp = Stamp(path);
    return ERROR_SUCCESS;
}

// The full path of parent\subKey, or false for a handle we never gave out.
bool FullPath(HKEY parent, const char* subKey, std::vector<std::string>& out)
{
    if (parent == HKEY_LOCAL_MACHINE) {
        out.clear();
    } else if (parent == HKEY_CLASSES_ROOT) {
        // An alias into the same tree: ".txt\shell" below this root becomes Software, Classes,
        // .txt, shell.
        out = {"Software", "Classes"};
    } else if (g_handles.count(parent)) {
        out = parent->path;
    } else {
        return false;
    }
    for (const std::string& part : SplitPath(subKey))
        out.push_back(part);
    return true;
}

// Opening the same key twice gives two handles, and each lives until its own RegCloseKey.
HKEY NewHandle(const std::vector<std::string>& path)
{
    auto* h = new HKEY__{path};
    g_handles.insert(h);
    return h;
}

// The key behind a handle (or a predefined root), null when deleted meanwhile.
Key* Resolve(HKEY key, LONG& error)
{
    std::vector<std::string> path;
    if (!FullPath(key, nullptr, path)) {
        error = ERROR_INVALID_HANDLE;
        return nullptr;
    }
    Key* k = Walk(path, false);
    error = k ? ERROR_SUCCESS : ERROR_KEY_DELETED;
    return k;
}

} // namespace

LONG RegCreateKeyExA(HKEY parent, const char* subKey, DWORD, char*, DWORD, REGSAM, void*, HKEY* result,
                     DWORD* disposition)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    std::vector<std::string> path;
    if (!FullPath(parent, subKey, path))
        return ERROR_INVALID_HANDLE;
    // Happens just for the local machine root without a subkey, as there is nothing to create.
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    bool created = false;
    // Missing parents are created along the way, and one Save covers them all.
    Walk(path, true, &created);
    if (created) {
        if (LONG r = Save(); r != ERROR_SUCCESS) {
            // Save has voided the stamp, so this reloads the file and drops the keys just added.
            Refresh();
            return r;
        }
    }
    if (disposition)
        *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY parent, const char* subKey, DWORD, REGSAM, HKEY* result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    std::vector<std::string> path;
    if (!FullPath(parent, subKey, path))
        return ERROR_INVALID_HANDLE;
    if (!Walk(path, false))
        return ERROR_FILE_NOT_FOUND;
    *result = NewHandle(path);
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY key)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    if (key == HKEY_LOCAL_MACHINE || key == HKEY_CLASSES_ROOT)
        return ERROR_SUCCESS;
    // The tree is not consulted, so a handle can be closed after its key was deleted.
    if (!g_handles.erase(key))
        return ERROR_INVALID_HANDLE;
    delete key;
    return ERROR_SUCCESS;
}

LONG RegSetValueExA(HKEY key, const char* name, DWORD, DWORD type, const BYTE* data, DWORD size)
{
    if (type != REG_SZ || (!data && size))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    LONG error;
    Key* k = Resolve(key, error);
    if (!k)
        return error;
    const char* text = reinterpret_cast<const char*>(data);
    // The text ends at the first NUL or at size, whichever comes first: the 4 bytes "ab\0c" store
    // "ab", and text without a NUL works too.
    std::size_t n = 0;
    while (n < size && text[n])
        ++n;
    std::string valueName = name ? name : "";
    k->values[Lower(valueName)] = {valueName, std::string(text ? text : "", n)};
    LONG r = Save();
    if (r != ERROR_SUCCESS)
        Refresh();
    return r;
}

LONG RegQueryValueExA(HKEY key, const char* name, DWORD*, DWORD* type, BYTE* data, DWORD* size)
{
    if (data && !size)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    LONG error;
    Key* k = Resolve(key, error);
    if (!k)
        return error;
    auto it = k->values.find(Lower(name ? name : ""));
    if (it == k->values.end())
        return ERROR_FILE_NOT_FOUND;
    if (type)
        *type = REG_SZ;
    const std::string& text = it->second.data;
    // Counts the closing NUL, so "abc" needs 4.
    DWORD needed = static_cast<DWORD>(text.size() + 1);
    if (!size)
        return ERROR_SUCCESS;
    // Saved before *size is overwritten with the length needed. A caller told ERROR_MORE_DATA can
    // therefore retry with that size.
    DWORD capacity = *size;
    *size = needed;
    if (!data)
        return ERROR_SUCCESS;
    if (capacity < needed)
        return ERROR_MORE_DATA;
    std::memcpy(data, text.c_str(), needed);
    return ERROR_SUCCESS;
}

LONG RegDeleteValueA(HKEY key, const char* name)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    LONG error;
    Key* k = Resolve(key, error);
    if (!k)
        return error;
    if (!k->values.erase(Lower(name ? name : "")))
        return ERROR_FILE_NOT_FOUND;
    LONG r = Save();
    if (r != ERROR_SUCCESS)
        Refresh();
    return r;
}

namespace {

LONG DeleteKey(HKEY parent, const char* subKey, bool tree)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    Refresh();
    std::vector<std::string> path;
    if (!FullPath(parent, subKey, path))
        return ERROR_INVALID_HANDLE;
    Key* k = Walk(path, false);
    if (!k)
        return ERROR_FILE_NOT_FOUND;
    if (!tree && !k->children.empty())
        return ERROR_ACCESS_DENIED;
    // Without a subkey the tree delete empties the key but leaves the key itself in place.
    if (tree && SplitPath(subKey).empty()) {
        k->children.clear();
        k->values.clear();
    } else if (path.empty()) {
        return ERROR_ACCESS_DENIED;
    } else {
        // The map in the parent owns the key, so it is erased there. The parent must exist, as the
        // walk to k passed through it.
        std::vector<std::string> above(path.begin(), path.end() - 1);
        Walk(above, false)->children.erase(Lower(path.back()));
    }
    LONG r = Save();
    if (r != ERROR_SUCCESS)
        Refresh();
    return r;
}

} // namespace

LONG RegDeleteKeyA(HKEY parent, const char* subKey)
{
    if (SplitPath(subKey).empty())
        return ERROR_INVALID_PARAMETER;
    return DeleteKey(parent, subKey, false);
}

LONG RegDeleteTreeA(HKEY parent, const char* subKey)
{
    return DeleteKey(parent, subKey, true);
}
