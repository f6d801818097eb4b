/*
 * Makes a uniquely named folder under TMPDIR, or /tmp when that is unset or empty; on failure
 * path_ stays empty and the destructor removes nothing.
 */
#include "engine/TempFolder.h"

#include <cstdlib>
#include <filesystem>
#include <vector>

CTempFolder::CTempFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kelvor-XXXXXX";
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back(0);
    if (mkdtemp(buffer.data()))
        path_ = buffer.data();
}

CTempFolder::~CTempFolder()
{
    if (path_.empty())
        return;
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}
