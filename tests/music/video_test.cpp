/*
 * Drives the AVI device through MCI commands, where a return of 0 means success. One test carries
 * the device id from the open block through status, play and close; the others check that
 * unreadable files, an unknown id and a null block are refused.
 */
#include <platform/mcicmd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

std::string Generated(const char* name)
{
    return (std::filesystem::path(KELVOR_BIN_DIR) / "data" / "avi" / name).string();
}

} // namespace

TEST(VideoDevice, PlaysAGeneratedTitleCardThroughAndCloses)
{
    ::setenv("KELVOR_AUTOMATED", "1", 1);
    for (const char* name : {"logo.avi", "wlogo.avi", "intro.avi"}) {
        const std::string path = Generated(name);
        // One absent clip ends the whole test as skipped, including the clips after it.
        if (!std::filesystem::exists(path))
            GTEST_SKIP() << "no generated videos";
        MCI_OPEN_PARMSA open{};
        open.lpstrDeviceType = "avivideo";
        // The block holds a bare pointer, so path must stay alive during the open.
        open.lpstrElementName = path.c_str();
        ASSERT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), 0u) << name;
        MCI_STATUS_PARMS status{};
        status.dwItem = MCI_STATUS_LENGTH;
        ASSERT_EQ(mciSendCommandA(open.wDeviceID, MCI_STATUS, MCI_STATUS_ITEM, &status), 0u);
        EXPECT_GE(status.dwReturn, 3000u) << name;
        EXPECT_LE(status.dwReturn, 6000u) << name;
        MCI_PLAY_PARMS play{};
        // MCI_WAIT holds the call until playback is over, so the close below can't cut it short.
        EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_PLAY, MCI_WAIT | MCI_MCIAVI_PLAY_FULLSCREEN, &play), 0u);
        MCI_GENERIC_PARMS close{};
        EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, &close), 0u);
        // Closing again with the same id proves that the first close retired it.
        EXPECT_EQ(mciSendCommandA(open.wDeviceID, MCI_CLOSE, MCI_WAIT, &close), MCIERR_INVALID_DEVICE_ID);
    }
}

TEST(VideoDevice, MissingOrDamagedFilesDoNotOpen)
{
    // The process id keeps parallel runs from sharing the file.
    const std::string damaged = ::testing::TempDir() + "damaged_" + std::to_string(::getpid()) + ".avi";
    FILE* f = std::fopen(damaged.c_str(), "wb");
    std::fputs("RIFF\x10\0\0\0AVI LIST", f);
    std::fclose(f);
    for (const std::string& path : {std::string("data\\avi\\none.avi"), damaged}) {
        MCI_OPEN_PARMSA open{};
        open.lpstrDeviceType = "avivideo";
        open.lpstrElementName = path.c_str();
        // Any nonzero code passes, as only the refusal matters here.
        EXPECT_NE(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_TYPE | MCI_OPEN_ELEMENT, &open), 0u) << path;
    }
    std::remove(damaged.c_str());
}

TEST(MciCommands, RecordsNeedAnOpenDevice)
{
    MCI_STATUS_PARMS status{};
    status.dwItem = MCI_STATUS_LENGTH;
    EXPECT_EQ(mciSendCommandA(999, MCI_STATUS, MCI_STATUS_ITEM, &status), MCIERR_INVALID_DEVICE_ID);
    EXPECT_EQ(mciSendCommandA(0, MCI_OPEN, MCI_OPEN_ELEMENT, nullptr), MCIERR_MISSING_PARAMETER);
}
