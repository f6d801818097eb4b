// The generated cell and bullet pictures: all there, see-through, readable.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include <wlynxjpeg.h>

#include "game/Board.h"

TEST(BoardMaps, EveryPictureIsASeeThroughJpeg)
{
    const std::filesystem::path maps = std::filesystem::path(KELVOR_BIN_DIR) / "data" / "maps";
    std::vector<std::string> names(kCellPictureFiles, kCellPictureFiles + kCellPictures);
    // The bullet pictures are numbered from 1 and aren't in the cell picture table, so they are
    // added by name.
    for (int n = 1; n <= 3; ++n)
        names.push_back("bullets/bullet" + std::to_string(n) + ".jpg");
    for (const std::string& name : names) {
        const std::string path = (maps / name).string();
        char* comment = ReadJpegComments(path.c_str());
        ASSERT_NE(comment, nullptr) << name;
        // The whole comment must match, not just contain the words.
        EXPECT_STREQ(comment, "Has alpha channel") << name;
        Jpeg_dll_free(comment);
        // The marker alone doesn't prove the picture decodes, so the bitmap is loaded too; both
        // buffers go back to the library that allocated them.
        void* bitmap = GetMemoryBitmap(path.c_str());
        EXPECT_NE(bitmap, nullptr) << name;
        Jpeg_dll_free(bitmap);
    }
}
