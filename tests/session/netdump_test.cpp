/*
 * Feeds captured network frames to the netdump tool and checks its printed text and exit status.
 * AppendFrame lays frames end to end in a byte vector, each a 17-byte header followed by its
 * payload, and Run writes the vector to a file, redirects it into the tool and collects the
 * output. Status 0 means the whole input was read, status 1 that a frame was refused.
 */
#include "TestSupport.h"

#include "engine/Random.h"
#include "game/GameMessage.h"
#include "tests/RunTool.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Appends one frame from 4660 to 1. The header's command and the message's own code are given
// separately, and a null message makes a frame of header alone.
void AppendFrame(Bytes& out, const GameMessage* m, std::uint32_t cmd)
{
    Bytes wire = m ? EncodeGameMessage(*m) : Bytes{};
    NetMessage frame(cmd, msgToGroup, 4660, 1, wire.data(), static_cast<std::uint32_t>(wire.size()));
    // The old size is where the new frame starts. It is kept as an offset because resize may move
    // the storage.
    std::size_t at = out.size();
    out.resize(at + frame.TotalSize());
    frame.Serialise(out.data() + at);
}

class NetdumpTest : public testsupport::SessionTest {
protected:
    // Runs netdump on the bytes; returns its output, status in *status.
    std::string Run(const Bytes& bytes, int* status, const char* options = "")
    {
        std::string input = folder + "frames.bin";
        FILE* f = std::fopen(input.c_str(), "wb");
        // An empty input still has to leave an empty file, replacing what an earlier Run in the
        // same test wrote.
        if (!bytes.empty())
            std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        std::string out;
        // The result is decoded as a wait status: a normal exit gives its code, a signal gives 128
        // plus its number, so signal 11 becomes 139 and cannot pass for 0 or 1.
        int rc = RunTool("netdump", std::string(options) + " < '" + input + "'", &out);
        *status = WIFEXITED(rc) ? WEXITSTATUS(rc) : 128 + WTERMSIG(rc);
        return out;
    }
};

TEST_F(NetdumpTest, PrintsEachMessageWithItsLogLine)
{
    Bytes frames;
    GameMessage fire(MSG_FIRE, 3, 5);
    // Set on this message only. The other payloads print "from 0" although their headers say 4660,
    // which shows that the two senders are read separately.
    fire.from = 4660;
    // A quote and a line break in the text have to come out as \x22 and \x0A, so that one message
    // stays on one line.
    GameMessage chat(MSG_CHAT, "ahoy \"there\"\n");
    GameMessage ready(MSG_READY);
    AppendFrame(frames, &fire, MSG_FIRE);
    AppendFrame(frames, &chat, MSG_CHAT);
    AppendFrame(frames, &ready, MSG_READY);
    AppendFrame(frames, nullptr, skivGameStop);
    int status = -1;
    std::string out = Run(frames, &status, "--host");
    EXPECT_EQ(status, 0);
    // Offsets add up header and payload: 17 + 20 = 37, then 37 + 17 + 34 = 88, then 88 + 17 + 4 =
    // 109. The chat's 34 bytes are 20 fixed ones, 13 characters and the terminator. The last frame
    // has no payload, so its code comes from the header.
    EXPECT_EQ(out, "frame 1 at 0: cmd 59, msgToGroup, from 4660, to 1, 20 payload bytes\n"
                   "  code 59 from 4660 reserved 0 a 3 b 5\n"
                   "  SERVER [RECEIVE]:  Fire\n"
                   "frame 2 at 37: cmd 52, msgToGroup, from 4660, to 1, 34 payload bytes\n"
                   "  code 52 from 0 reserved 0 a 0 b 0 text \"ahoy \\x22there\\x22\\x0A\"\n"
                   "  SERVER [RECEIVE]:  Chat\n"
                   "frame 3 at 88: cmd 58, msgToGroup, from 4660, to 1, 4 payload bytes\n"
                   "  code 58 from 0 reserved 0 a 0 b 0\n"
                   "  SERVER [RECEIVE]:  Ready\n"
                   "frame 4 at 109: cmd 2, msgToGroup, from 4660, to 1, 0 payload bytes\n"
                   "  code 2 from 0 reserved 0 a 0 b 0\n"
                   "  SERVER [RECEIVE]:  unknown\n");
}

TEST_F(NetdumpTest, SaysWhyDamagedFramesAreRefused)
{
    GameMessage ready(MSG_READY);
    Bytes extra;
    AppendFrame(extra, &ready, MSG_READY);
    // Offset 13 is the low byte of the little-endian payload size, the last field of the header.
    // With the extra byte really present the length check passes, and the refusal has to come from
    // decoding the message.
    extra[13] = 5; // the size now takes in one byte more than a code-only message has
    extra.push_back(0);
    Bytes truncated;
    GameMessage fire(MSG_FIRE, 1, 2);
    AppendFrame(truncated, &fire, MSG_FIRE);
    // Leaves 17 of the 20 payload bytes that the header announces.
    truncated.resize(truncated.size() - 3);

    int status = -1;
    std::string out = Run(extra, &status);
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("  refused: code-only message with extra bytes\n"), std::string::npos) << out;
    out = Run(truncated, &status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(out, "frame 1 at 0: refused: payload shorter than the header says\n");
    out = Run(Bytes(5, 0xFF), &status);
    EXPECT_EQ(out, "frame 1 at 0: refused: frame shorter than its 17-byte header\n");
    // No input at all is not an error: nothing is printed and the status is 0.
    out = Run({}, &status);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(out, "");
}

TEST_F(NetdumpTest, NeverCrashesOnRandomInput)
{
    // A fixed seed repeats the same 25 inputs on each run, so a failing round can be reproduced
    // from its number.
    SRand(7);
    for (int round = 0; round < 25; ++round) {
        // Lengths run from 0 to 399, which includes inputs too short for one header.
        Bytes junk(static_cast<std::size_t>(Rand() % 400));
        for (auto& b : junk)
            b = static_cast<std::uint8_t>(Rand());
        // Now and then a small size field, so that frames follow each other.
        if (junk.size() > 17 && round % 2)
            junk[13] = static_cast<std::uint8_t>(Rand() % 24), junk[14] = junk[15] = junk[16] = 0;
        int status = -1;
        Run(junk, &status);
        EXPECT_TRUE(status == 0 || status == 1) << "round " << round << " status " << status;
    }
}

} // namespace
