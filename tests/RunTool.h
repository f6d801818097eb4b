// Test helper: runs a program of the game folder. Tests run in build/tests,
// beside it, unless KELVOR_BIN names it. The arguments are the tests' own
// temporary paths, quoted by the caller.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

inline std::string GameFolder()
{
    const char* bin = std::getenv("KELVOR_BIN");
    return bin ? bin : "../bin";
}

// The program's exit status as system() gives it; its standard output is
// appended to out (or dropped), its errors are dropped.
inline int RunTool(const char* program, const std::string& args, std::string* out = nullptr)
{
    std::string cmd = GameFolder() + "/" + program + " " + args + " 2>/dev/null";
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
        if (out)
            out->append(buf, n);
    return pclose(p);
}
