/*
 * Turns the command line into a width override and the light mode flag. A null line gives the
 * defaults. Widths are tried from the largest down, so "-640 -1024" gives 1024.
 */
#include "game/CommandLine.h"

#include <cctype>
#include <cstring>
#include <strings.h>

CommandLine ParseCommandLine(const char* line)
{
    CommandLine c;
    if (!line)
        return c;
    char copy[256] = {};
    std::size_t n = 0;
    // The cast matters: tolower is undefined for negative char values.
    for (; line[n] && n < sizeof copy - 1; ++n)
        copy[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(line[n])));
    if (std::strstr(copy, "-1024")) {
        c.bWidthOverride = true;
        c.iWidth = 1024;
    } else if (std::strstr(copy, "-800")) {
        c.bWidthOverride = true;
        c.iWidth = 800;
    } else if (std::strstr(copy, "-640")) {
        c.bWidthOverride = true;
        c.iWidth = 640;
    }
    // Light mode only when the whole line is the option.
    c.bLight = strcasecmp(line, "-light") == 0;
    return c;
}
