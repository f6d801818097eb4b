// Unique scratch paths for tests: CTest runs every test case as its own
// process, in parallel, so fixed names under the temp folder would collide.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <unistd.h>

inline std::string UniqueTempPath(const std::string& stem)
{
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = stem + "_" + std::to_string(::getpid());
    if (info)
        name += std::string("_") + info->test_suite_name() + "_" + info->name();
    return ::testing::TempDir() + name;
}
