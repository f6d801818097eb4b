/*
 * Checks the game message codec, the 17-byte frame header around it, the fixed-size player, group
 * and login records and the wording of network log lines. Words builds raw payloads and Frame puts
 * a header before them; the tests feed these to DecodeGameMessage, GameMessageFromFrame or
 * NetMessage, or encode a real message and read its bytes back. Decoders hand back a raw pointer
 * that the caller owns, so accepted messages go straight into a unique_ptr. Text handles are
 * resolved by a lookup outside the message object, so the handle tests depend on which messages
 * are alive at that moment.
 */
#include "game/GameMessage.h"

#include "engine/Random.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the words through PutU32, lowest byte first, so Words({59}) gives 3B 00 00 00. A full
// message is five words in the order code, from, reserved, a, b.
Bytes Words(std::initializer_list<std::uint32_t> words)
{
    Bytes out;
    for (std::uint32_t w : words) {
        std::uint8_t b[4];
        PutU32(b, w);
        out.insert(out.end(), b, b + 4);
    }
    return out;
}

// claimedSize goes into the header as given and is not checked against the payload, which lets a
// test announce more or fewer bytes than it sends.
Bytes Frame(std::uint32_t cmd, const Bytes& payload, std::uint32_t claimedSize)
{
    Bytes out(kNetHeaderSize + payload.size());
    EncodeNetHeader({cmd, msgToGroup, 0x1234, 1, claimedSize}, out.data());
    // An empty vector may return a null data pointer, and memcpy must not be given one even for
    // zero bytes.
    if (!payload.empty())
        std::memcpy(out.data() + kNetHeaderSize, payload.data(), payload.size());
    return out;
}

TEST(GameMessage, EveryCodeRoundTripsWithItsWireSize)
{
    const int codes[] = {LP_Join, LP_Disconnect, MSG_CHAT, MSG_NAME, MSG_CONNECTING, MSG_CONNECTED, MSG_HOST,
                         MSG_DISCONNECT, MSG_READY, MSG_FIRE, MSG_MISS, MSG_HIT, MSG_SEND_SHIP, MSG_SEND_SHIP_FINISH,
                         MSG_U_LOOSE, MSG_SHOT_VISUAL, MSG_SHOT_DONE, MSG_PING};
    for (int code : codes) {
        // Both halves of a and b are non-zero (a is 41 << 16 | 4, b is 7 << 16 | 3), so a codec
        // that kept only 16 bits of either would fail here.
        GameMessage m(code, (10 * 4 + 1) << 16 | 4, 7 << 16 | 3);
        m.from = 0x1234;
        Bytes wire = EncodeGameMessage(m);
        // Codes 54 to 58 and -1 travel as the code word alone, 4 bytes; the others take all five
        // words, 20 bytes. The short form has no room for from, a and b, so they come back as 0.
        bool codeOnly = code >= 54 && code <= 58 ? true : code == -1;
        EXPECT_EQ(wire.size(), codeOnly ? 4u : 20u) << code;
        std::unique_ptr<GameMessage> back(DecodeGameMessage(wire.data(), wire.size()));
        ASSERT_NE(back, nullptr) << code;
        EXPECT_EQ(back->code, code);
        EXPECT_EQ(back->from, codeOnly ? 0 : 0x1234);
        EXPECT_EQ(back->reserved, 0);
        // A text code's a is a local text handle, never the sender's word.
        const bool textCode = code == MSG_CHAT || code == MSG_NAME;
        EXPECT_EQ(back->a, codeOnly || textCode ? 0 : m.a);
        EXPECT_EQ(back->b, codeOnly ? 0 : m.b);
        EXPECT_EQ(back->text, nullptr);
    }
}

TEST(GameMessage, TextSizesFollowThePaddingRule)
{
    // text length -> wire size: 21 + n, one more when that ends in 0xFF.
    const std::pair<std::size_t, std::size_t> cases[] = {{0, 21}, {1, 22}, {233, 254}, {234, 256}, {235, 256},
                                                         {490, 512}, {491, 512}, {746, 768}};
    // The 21 is five words plus the NUL. For n = 234 the sum is 255 (0xFF), so one byte is added
    // and the size is 256, the same as for n = 235. Likewise 490 gives 511 (0x1FF) and becomes
    // 512. The decoded text must still have its own length, without the extra byte.
    for (auto [n, size] : cases) {
        std::string text(n, 'x');
        GameMessage m(MSG_CHAT, text.c_str());
        Bytes wire = EncodeGameMessage(m);
        EXPECT_EQ(wire.size(), size) << n;
        EXPECT_EQ(GetU32(&wire[12]), 0u) << "a text's handle stays home";
        std::unique_ptr<GameMessage> back(DecodeGameMessage(wire.data(), wire.size()));
        ASSERT_NE(back, nullptr);
        ASSERT_NE(back->text, nullptr);
        EXPECT_EQ(std::string(back->text), text);
        // The wire carried 0 in place of the handle, so the decoder has to register the received
        // text under a handle of its own.
        EXPECT_STREQ(GameMessageText(back->a), back->text);
    }
}

TEST(GameMessage, TextHandlesLiveAsLongAsTheirMessage)
{
    int handle;
    {
        GameMessage m(MSG_NAME, "captain");
        handle = m.a;
        EXPECT_NE(handle, 0);
        EXPECT_STREQ(GameMessageText(handle), "captain");
        GameMessage other(MSG_CHAT, "hello");
        // Two live texts must not share a handle, or a lookup could return the wrong one.
        EXPECT_NE(other.a, handle);
    }
    // The inner scope has destroyed m, so its handle no longer resolves. Handle 0 stands for no
    // text.
    EXPECT_EQ(GameMessageText(handle), nullptr);
    EXPECT_EQ(GameMessageText(0), nullptr);
}

TEST(GameMessage, TwentyBytesGiveNoTextAndTwentyOneAnEmptyOne)
{
    Bytes wire = Words({MSG_CHAT, 5, 0, 77, 8});
    std::unique_ptr<GameMessage> plain(DecodeGameMessage(wire.data(), wire.size()));
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->text, nullptr);
    // A peer's bare word must not name the text of another live message.
    GameMessage other(MSG_NAME, "someone");
    // Puts the handle of a live text into the a word, the one value that would resolve if the
    // decoder passed a through.
    Bytes named = Words({MSG_CHAT, 5, 0, static_cast<std::uint32_t>(other.a), 8});
    std::unique_ptr<GameMessage> bare(DecodeGameMessage(named.data(), named.size()));
    ASSERT_NE(bare, nullptr);
    EXPECT_EQ(GameMessageText(bare->a), nullptr);
    EXPECT_EQ(bare->b, 8);
    // The 21st byte is the NUL of an empty text, which must decode to a non-null pointer to "",
    // unlike the 20-byte form.
    wire.push_back(0);
    std::unique_ptr<GameMessage> empty(DecodeGameMessage(wire.data(), wire.size()));
    ASSERT_NE(empty, nullptr);
    ASSERT_NE(empty->text, nullptr);
    EXPECT_STREQ(empty->text, "");
}

TEST(GameMessage, DamagedMessagesAreRefusedWithTheirReason)
{
    Bytes unterminated = Words({MSG_CHAT, 0, 0, 0, 0});
    unterminated.insert(unterminated.end(), {'a', 'b', 'c'});
    Bytes nineteen = Words({MSG_FIRE, 0, 0, 0, 0});
    nineteen.pop_back();
    const struct {
        const char* what;
        Bytes bytes;
        GameMessageError error;
    } cases[] = {
        {"empty", {}, GameMessageError::Short},
        {"three bytes", {59, 0, 0}, GameMessageError::Short},
        {"unknown code", Words({49, 0, 0, 0, 0}), GameMessageError::UnknownCode},
        {"library command as payload", Words({skivGameStop, 0, 0, 0, 0}), GameMessageError::UnknownCode},
        {"code-only with extra bytes", Words({MSG_READY, 1}), GameMessageError::CodeOnlyExtra},
        {"fire with four bytes", Words({MSG_FIRE}), GameMessageError::Truncated},
        {"fire with nineteen bytes", nineteen, GameMessageError::Truncated},
        {"text without NUL", unterminated, GameMessageError::TextUnterminated},
    };
    // The same length can be right or wrong depending on the code: four bytes are a whole
    // MSG_READY but a truncated MSG_FIRE, and eight are too many for MSG_READY.
    for (const auto& c : cases) {
        // Reset for each case, so a reason left over from the previous one cannot satisfy the
        // check.
        GameMessageError error = GameMessageError::None;
        EXPECT_EQ(DecodeGameMessage(c.bytes.data(), c.bytes.size(), &error), nullptr) << c.what;
        EXPECT_EQ(error, c.error) << c.what;
    }
}

TEST(NetFrame, PayloadlessFramesStandForTheirCommand)
{
    Bytes frame = Frame(skivGameStart, {}, 0);
    NetHeader h;
    // Starts non-null, so the check below proves that success clears the error.
    const char* error = "unset";
    std::unique_ptr<GameMessage> m(GameMessageFromFrame(frame.data(), frame.size(), &h, &error));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(error, nullptr);
    EXPECT_EQ(m->code, skivGameStart);
    EXPECT_EQ(m->a, 0);
    EXPECT_EQ(h.idFrom, 0x1234u);

    // A frame whose payload is the 4 bytes of MSG_READY.
    frame = Frame(MSG_READY, Words({MSG_READY}), 4);
    m.reset(GameMessageFromFrame(frame.data(), frame.size(), nullptr, &error));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code, MSG_READY);
    EXPECT_EQ(m->a, 0);
    EXPECT_EQ(m->b, 0);

    // A library command never has its payload read as a game message.
    frame = Frame(skivLogin, Bytes(sizeof(LoginBlock), 0x41), sizeof(LoginBlock));
    // Read as a message, this payload would begin with code 0x41414141; the result must carry the
    // header's command and zero a and b instead.
    m.reset(GameMessageFromFrame(frame.data(), frame.size(), nullptr, &error));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->code, skivLogin);
    EXPECT_EQ(m->a, 0);
    EXPECT_EQ(m->b, 0);

    // A block larger than its frame: the bytes behind the payload are not read.
    frame = Frame(MSG_FIRE, Words({MSG_FIRE, 9, 0, 3, 5}), 20);
    frame.insert(frame.end(), 12, 0xEE);
    m.reset(GameMessageFromFrame(frame.data(), frame.size(), nullptr, &error));
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->a, 3);
    EXPECT_EQ(m->b, 5);
}

TEST(NetFrame, DamagedFramesAreRefused)
{
    Bytes fire = Words({MSG_FIRE, 9, 0, 3, 5});
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"nothing", {}},
        {"short header", Bytes(16, 0)},
        {"size claims more than sent", Frame(MSG_FIRE, fire, 21)},
        {"size claims four gigabytes", Frame(MSG_FIRE, fire, 0xFFFFFFFFu)},
        {"payload of three bytes", Frame(MSG_FIRE, {59, 0, 0}, 3)},
    };
    // Sixteen bytes are one short of a header. The four-gigabyte claim catches a 32-bit sum: 17 +
    // 0xFFFFFFFF wraps to 16, which would seem to fit the 37 bytes sent. In the last case the
    // header is consistent and the payload itself is refused, which must also set an error.
    for (const auto& c : cases) {
        const char* error = nullptr;
        EXPECT_EQ(GameMessageFromFrame(c.bytes.data(), c.bytes.size(), nullptr, &error), nullptr) << c.what;
        EXPECT_NE(error, nullptr) << c.what;
    }
    // The header and error outputs are optional, and a null block is refused whatever size comes
    // with it.
    EXPECT_EQ(GameMessageFromFrame(nullptr, 40, nullptr, nullptr), nullptr);
}

TEST(NetFrame, SerialisesInWireOrder)
{
    // MSG_FIRE at a = 3, b = 5 from player 0x1234 to group 1.
    GameMessage fire(MSG_FIRE, 3, 5);
    fire.from = 0x1234;
    Bytes payload = EncodeGameMessage(fire);
    NetMessage frame(MSG_FIRE, msgToGroup, 0x1234, 1, payload.data(), static_cast<std::uint32_t>(payload.size()));
    // Serialise takes no length, so the buffer must have TotalSize bytes beforehand, here 17 + 20
    // = 37.
    Bytes out(frame.TotalSize());
    frame.Serialise(out.data());
    // The first row is the header: command, one byte of kind, sender, receiver, then payload size
    // 0x14. The single kind byte leaves the fields after it unaligned. The second row is the
    // message's five words.
    const Bytes expected = {0x3B, 0, 0, 0, 0x03, 0x34, 0x12, 0, 0, 0x01, 0, 0, 0, 0x14, 0, 0, 0,
                            0x3B, 0, 0, 0, 0x34, 0x12, 0, 0, 0, 0, 0, 0, 0x03, 0, 0, 0, 0x05, 0, 0, 0};
    EXPECT_EQ(out, expected);

    NetMessage back(out.data(), out.size());
    EXPECT_EQ(back.cmd, static_cast<std::uint32_t>(MSG_FIRE));
    EXPECT_EQ(back.kind, msgToGroup);
    EXPECT_EQ(back.PayloadSize(), 20u);
    EXPECT_EQ(std::memcmp(back.Payload(), payload.data(), 20), 0);
}

TEST(NetFrame, EmptyPayloadsAreSeventeenBytesAndNeedBothDataAndSize)
{
    NetMessage none(skivGameStop, msgToPlayer, 1, 2, nullptr, 0);
    EXPECT_EQ(none.TotalSize(), 17u);
    Bytes out(none.TotalSize());
    none.Serialise(out.data());
    NetMessage back(out.data(), out.size());
    EXPECT_EQ(back.cmd, static_cast<std::uint32_t>(skivGameStop));
    EXPECT_EQ(back.PayloadSize(), 0u);
    EXPECT_EQ(back.Payload(), nullptr);

    const char data[] = "abc";
    EXPECT_EQ(NetMessage(1, 0, 0, 0, data, 0).PayloadSize(), 0u);
    EXPECT_EQ(NetMessage(1, 0, 0, 0, nullptr, 3).PayloadSize(), 0u);

    NetFrameError error = NetFrameError::None;
    // A constructor cannot return a failure, so the reason comes through the pointer and the
    // object keeps its default command and kind.
    NetMessage refused(out.data(), 10, &error);
    EXPECT_EQ(error, NetFrameError::ShortHeader);
    EXPECT_EQ(refused.cmd, 0u);
    EXPECT_EQ(refused.kind, msgToPlayer);
}

TEST(NetRecords, RecordsKeepTheirTextsInsideTheirFields)
{
    std::string longName(200, 'n');
    PlayerRecord r = MakePlayerRecord(kPlayerServer, longName.c_str(), kNoPasswordText);
    EXPECT_EQ(std::strlen(r.name), 127u);
    EXPECT_STREQ(r.text, "no password");
    EXPECT_EQ(r.group, 1u);
    GroupInfo g = MakeGroupInfo("host", nullptr);
    EXPECT_STREQ(g.address, "");
    EXPECT_EQ(g.words[2], 2u);

    // No byte in this block is a NUL, so the strlen checks hold only if the decoder terminates
    // each text itself, giving up the last character of the field.
    Bytes raw(sizeof(LoginBlock), 'z');
    LoginBlock login;
    ASSERT_TRUE(DecodeLoginBlock(raw.data(), raw.size(), login));
    EXPECT_EQ(std::strlen(login.player.name), 127u);
    EXPECT_EQ(std::strlen(login.group.address), 255u);
    EXPECT_FALSE(DecodeLoginBlock(raw.data(), raw.size() - 1, login));
    PlayerRecord empty = EmptyPlayerRecord();
    EXPECT_EQ(empty.id, 0xFFFFFFFFu);
    EXPECT_EQ(empty.kind, 0u);
}

TEST(GameMessageLog, NamesAndLines)
{
    const std::pair<int, const char*> names[] = {
        {LP_Join, "LP_Join"}, {LP_Disconnect, "LP_Disconnect"}, {MSG_CHAT, "Chat"}, {MSG_NAME, "unknown"},
        {MSG_CONNECTING, "Connecting"}, {MSG_CONNECTED, "Connected"}, {MSG_HOST, "Host"},
        {MSG_DISCONNECT, "Disconnect"}, {MSG_READY, "Ready"}, {MSG_FIRE, "Fire"}, {MSG_MISS, "Miss"},
        {MSG_HIT, "Hit"}, {MSG_SEND_SHIP, "send ship"}, {MSG_SEND_SHIP_FINISH, "send ship finsh"},
        {MSG_U_LOOSE, "U_Loose"}, {MSG_SHOT_VISUAL, "unknown"}, {MSG_SHOT_DONE, "unknown"}, {MSG_PING, "ping"},
        {skivGameStart, "unknown"}, {skivGameStop, "unknown"}};
    // "unknown" is only a log name: MSG_NAME, MSG_SHOT_VISUAL and MSG_SHOT_DONE log that way, yet
    // the codec accepts them.
    for (auto [code, name] : names)
        EXPECT_STREQ(GameMessageLogName(code), name) << code;
    char line[64];
    FormatNetLogLine(line, sizeof line, false, "SEND", MSG_FIRE);
    EXPECT_STREQ(line, "CLIENT [SEND]:  Fire");
    FormatNetLogLine(line, sizeof line, true, "RECEIVE", MSG_SHOT_DONE);
    EXPECT_STREQ(line, "SERVER [RECEIVE]:  unknown");
}

// Random and mutated frames: the reader must refuse or accept, never read
// outside the bytes (run under a memory checker to see the difference).
TEST(NetFrameFuzz, RandomAndMutatedFramesNeverReadOutsideTheBlock)
{
    // A fixed seed repeats the same edits on each run, so a failing round can be reproduced.
    SRand(20261219);
    GameMessage chat(MSG_CHAT, "a line of chat");
    Bytes chatWire = EncodeGameMessage(chat);
    const Bytes seeds[] = {Frame(MSG_CHAT, chatWire, static_cast<std::uint32_t>(chatWire.size())),
                           Frame(MSG_FIRE, Words({MSG_FIRE, 1, 0, 2, 3}), 20), Frame(MSG_READY, Words({MSG_READY}), 4),
                           Frame(skivGameStart, {}, 0)};
    int accepted = 0;
    for (int round = 0; round < 20000; ++round) {
        Bytes b = seeds[round % 4];
        int edits = 1 + Rand() % 4;
        for (int e = 0; e < edits; ++e) {
            switch (Rand() % 3) {
            case 0: b[static_cast<std::size_t>(Rand()) % b.size()] = static_cast<std::uint8_t>(Rand()); break;
            case 1: b.resize(static_cast<std::size_t>(Rand()) % (b.size() + 1)); break;
            default: b.push_back(static_cast<std::uint8_t>(Rand())); break;
            }
            // Cutting can leave nothing, and the next overwrite would then take a remainder by
            // zero.
            if (b.empty())
                b.push_back(0);
        }
        // An exact-size heap copy, so that any over-read leaves the block.
        std::unique_ptr<std::uint8_t[]> exact(new std::uint8_t[b.size()]);
        std::memcpy(exact.get(), b.data(), b.size());
        const char* error = nullptr;
        std::unique_ptr<GameMessage> m(GameMessageFromFrame(exact.get(), b.size(), nullptr, &error));
        accepted += m != nullptr;
        if (m && m->text) {
            // The text and its NUL must both come from inside the frame, so its length stays below
            // the frame's size.
            EXPECT_LT(std::strlen(m->text), b.size());
        }
    }
    // Guards against a reader that passes by refusing everything.
    EXPECT_GT(accepted, 0);
}

} // namespace
