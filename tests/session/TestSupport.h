// Shared pieces of the session tests: a private registry file and folder per
// test, the log read back as lines, and the test class library's location.
#pragma once

#include "engine/Log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace testsupport {

inline std::string MakeTempFolder()
{
    std::string base = ::testing::TempDir() + "session_XXXXXX";
    char* made = ::mkdtemp(base.data());
    EXPECT_NE(made, nullptr);
    return base + "/";
}

inline std::string ReadText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

inline std::vector<std::string> ReadLines(const std::string& path)
{
    std::ifstream in(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// The folder of the test programs, where the test class library is built.
inline std::string TestBinFolder()
{
    char buf[4096];
    ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string exe(buf, n > 0 ? static_cast<std::size_t>(n) : 0);
    return exe.substr(0, exe.rfind('/') + 1);
}

// Every test gets its own registry file, log file and scratch folder.
class SessionTest : public ::testing::Test {
protected:
    ~SessionTest() override
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }

    void SetUp() override
    {
        folder = MakeTempFolder();
        registry = folder + "registry";
        ::setenv("KELVOR_REGISTRY", registry.c_str(), 1);
        log = folder + "test.log";
        LogCreate(log.c_str());
    }

    // The log's lines after the date line and the blank line.
    std::vector<std::string> LogLines() const
    {
        auto lines = ReadLines(log);
        if (lines.size() >= 2)
            lines.erase(lines.begin(), lines.begin() + 2);
        return lines;
    }

    bool Logged(const std::string& line) const
    {
        for (const auto& l : LogLines())
            if (l == line)
                return true;
        return false;
    }

    int CountLogged(const std::string& line) const
    {
        int n = 0;
        for (const auto& l : LogLines())
            n += l == line;
        return n;
    }

    std::string folder;
    std::string registry;
    std::string log;
};

} // namespace testsupport
