// The machine's name, and opening documents and web pages with the desktop's
// own program.
#include <platform/system.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

bool Automated()
{
    const char* value = std::getenv("KELVOR_AUTOMATED");
    return value && std::strcmp(value, "1") == 0;
}

} // namespace

BOOL GetComputerName(char* buffer, DWORD* size)
{
    if (!size)
        return FALSE;
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) != 0)
        std::strcpy(host, "localhost");
    std::string name = host;
    name = name.substr(0, name.find('.'));
    if (name.size() > MAX_COMPUTERNAME_LENGTH)
        name.resize(MAX_COMPUTERNAME_LENGTH);
    if (!buffer || *size <= name.size()) {
        *size = static_cast<DWORD>(name.size() + 1);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

BOOL ShellExecuteEx(SHELLEXECUTEINFO* info)
{
    if (!info || !info->lpFile || !*info->lpFile)
        return FALSE;
    info->hProcess = nullptr;
    if (info->lpVerb && *info->lpVerb && std::strcmp(info->lpVerb, "open") != 0) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(31)); // no association
        return FALSE;
    }
    if (Automated()) {
        std::fprintf(stderr, "automated run: not opening %s\n", info->lpFile);
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(42));
        return TRUE;
    }
    // The address is one argument of its own: no shell ever reads it.
    std::string file = info->lpFile;
    char* argv[] = {const_cast<char*>("xdg-open"), file.data(), nullptr};
    pid_t pid = 0;
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ) != 0) {
        info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(2)); // file not found
        return FALSE;
    }
    // xdg-open hands over to the browser and ends soon; it is reaped by a
    // thread so no zombie stays.
    std::thread([pid] {
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    info->hInstApp = reinterpret_cast<HINSTANCE>(static_cast<std::intptr_t>(42));
    return TRUE;
}
