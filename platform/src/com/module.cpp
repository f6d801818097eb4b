// Dynamic libraries over dlopen. Callers name libraries as the game always
// has: "folder\Name.dll", sometimes lower-cased on the way. Here a library is
// "libname.so", and names on disk are case-sensitive, so a path that does not
// exist as given is matched name by name without regard to case.
#include <platform/com.h>

#include <dirent.h>
#include <dlfcn.h>
#include <strings.h>
#include <sys/stat.h>

#include <string>
#include <vector>

namespace {

bool Exists(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

// The existing path whose names match path's case-insensitively, or "".
std::string ResolveCaseless(const std::string& path)
{
    if (path.empty())
        return {};
    if (Exists(path))
        return path;
    std::string resolved = path[0] == '/' ? "/" : "";
    std::size_t pos = 0;
    while (pos <= path.size()) {
        std::size_t end = path.find('/', pos);
        if (end == std::string::npos)
            end = path.size();
        std::string name = path.substr(pos, end - pos);
        pos = end + 1;
        if (name.empty() || name == ".")
            continue;
        std::string exact = resolved + name;
        if (name == ".." || Exists(exact)) {
            resolved = exact;
        } else {
            DIR* dir = ::opendir(resolved.empty() ? "." : resolved.c_str());
            if (!dir)
                return {};
            std::string match;
            while (dirent* e = ::readdir(dir)) {
                if (::strcasecmp(e->d_name, name.c_str()) == 0) {
                    match = e->d_name;
                    break;
                }
            }
            ::closedir(dir);
            if (match.empty())
                return {};
            resolved += match;
        }
        if (pos <= path.size())
            resolved += '/';
    }
    return resolved;
}

std::string Lower(std::string s)
{
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::vector<std::string> Candidates(const char* path)
{
    std::string p(path);
    for (char& c : p)
        if (c == '\\')
            c = '/';
    std::vector<std::string> out{p};
    std::size_t slash = p.rfind('/');
    std::string dir = slash == std::string::npos ? "" : p.substr(0, slash + 1);
    std::string file = p.substr(dir.size());
    if (file.size() > 4 && Lower(file.substr(file.size() - 4)) == ".dll")
        out.push_back(dir + "lib" + Lower(file.substr(0, file.size() - 4)) + ".so");
    return out;
}

} // namespace

HMODULE LoadLibraryA(const char* path)
{
    if (!path || !*path)
        return nullptr;
    for (const std::string& candidate : Candidates(path)) {
        std::string found = ResolveCaseless(candidate);
        if (found.empty()) {
            // A bare name that is not in the working folder: the system's search.
            if (candidate.find('/') == std::string::npos)
                if (void* h = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
                    return static_cast<HMODULE>(h);
            continue;
        }
        // A bare name that exists in the working folder is still loaded from there.
        if (found.find('/') == std::string::npos)
            found = "./" + found;
        if (void* h = ::dlopen(found.c_str(), RTLD_NOW | RTLD_LOCAL))
            return static_cast<HMODULE>(h);
    }
    return nullptr;
}

FARPROC GetProcAddress(HMODULE module, const char* name)
{
    if (!module || !name)
        return nullptr;
    return reinterpret_cast<FARPROC>(::dlsym(module, name));
}

BOOL FreeLibrary(HMODULE module)
{
    if (!module)
        return FALSE;
    return ::dlclose(module) == 0 ? TRUE : FALSE;
}
