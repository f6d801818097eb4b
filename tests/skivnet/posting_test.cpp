// The posting contract: the block holds exactly the serialised frame, the
// word parameter is its cmd, and a block the window never got is freed.
#include "skivnetwork/FramePost.h"

#include <gtest/gtest.h>

namespace {

// The two callbacks note here what PostFrame handed them, so the tests can look at the block
// afterwards.
HGLOBAL g_lastBlock = nullptr;
UINT g_lastMessage = 0;
WPARAM g_lastWord = 0;

// Plays a window queue that rejects the message, after recording it.
BOOL Refuse(HWND, UINT message, WPARAM w, LPARAM l)
{
    g_lastMessage = message;
    g_lastWord = w;
    g_lastBlock = reinterpret_cast<HGLOBAL>(l);
    return FALSE;
}

// Records through Refuse and then reports success, which passes the block to the receiver.
BOOL Accept(HWND h, UINT message, WPARAM w, LPARAM l)
{
    Refuse(h, message, w, l);
    return TRUE;
}

// Just a non-null handle; the callbacks ignore it, so no real window is needed.
HWND FakeWindow()
{
    return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(0x1234));
}

TEST(Posting, BlockHoldsTheWholeFrameAndBelongsToTheReceiver)
{
    const char text[] = "ahoy";
    NetMessage frame(59, msgToGroup, 0x1001, 1, text, sizeof text);
    ASSERT_TRUE(PostFrame(FakeWindow(), 0xC123, frame, Accept));
    EXPECT_EQ(g_lastMessage, 0xC123u);
    EXPECT_EQ(g_lastWord, 59u);
    // The text counts with its terminator: 17 + 5 = 22 bytes, with no rounding up of the block.
    ASSERT_EQ(GlobalSize(g_lastBlock), 17u + sizeof text);
    auto* bytes = static_cast<const std::uint8_t*>(GlobalLock(g_lastBlock));
    NetFrameError error;
    NetMessage back(bytes, GlobalSize(g_lastBlock), &error);
    GlobalUnlock(g_lastBlock);
    EXPECT_EQ(error, NetFrameError::None);
    EXPECT_EQ(back.idFrom, 0x1001u);
    EXPECT_STREQ(reinterpret_cast<const char*>(back.data), "ahoy");
    // GlobalFree returns null on success, so the block was still alive and the receiver's to free.
    EXPECT_EQ(GlobalFree(g_lastBlock), nullptr);
}

TEST(Posting, AFailedPostFreesTheBlockAndNoWindowPostsNothing)
{
    NetMessage frame(skivGameStart, msgToGroup, 0, 7, nullptr, 0);
    EXPECT_FALSE(PostFrame(FakeWindow(), 0xC123, frame, Refuse));
    ASSERT_NE(g_lastBlock, nullptr);
    EXPECT_EQ(GlobalSize(g_lastBlock), 0u);  // no longer a live block
    // Cleared so that a call to Accept would show as a new block below.
    g_lastBlock = nullptr;
    EXPECT_FALSE(PostFrame(nullptr, 0xC123, frame, Accept));
    EXPECT_EQ(g_lastBlock, nullptr);
}

}  // namespace
