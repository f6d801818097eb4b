// Opening the About box's web pages with the desktop's own opener.
#include "prandel/Library.h"

#include <platform/system.h>

namespace prandel {

void OpenWebPage(const char* address)
{
    if (!address || !*address)
        return;
    // The address alone, as one argument: no browser command line is built
    // from configuration, so nothing in it can change what runs.
    SHELLEXECUTEINFO info{};
    info.cbSize = sizeof info;
    info.hwnd = GetDesktopWindow();
    info.lpVerb = "open";
    info.lpFile = address;
    info.nShow = SW_SHOWMAXIMIZED;
    ShellExecuteEx(&info);
}

} // namespace prandel
