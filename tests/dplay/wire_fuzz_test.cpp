// The stream and datagram readers under random and hostile bytes: no read
// past what was fed, no message past the cap, the same messages however the
// bytes are split.
#include <platform/dplay.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/Random.h"

using dpwire::ReadResult;
using dpwire::StreamReader;

namespace {

// Builds one message as the stream carries it: a four-byte length, the kind, then the body. The
// length counts the kind but not itself, so a body of 3 bytes gives length 4 and 8 bytes in all.
std::vector<BYTE> Message(BYTE kind, const std::vector<BYTE>& body)
{
    std::vector<BYTE> m(4);
    DWORD length = static_cast<DWORD>(body.size() + 1);
    std::memcpy(m.data(), &length, 4);
    m.push_back(kind);
    m.insert(m.end(), body.begin(), body.end());
    return m;
}

struct Seen {
    BYTE kind;
    std::vector<BYTE> body;
    bool operator==(const Seen&) const = default;
};

// Takes out every complete message until the reader wants more bytes or reports an error. It sets
// bad but never clears it, so one flag can gather the result of many calls.
std::vector<Seen> Drain(StreamReader& reader, bool& bad)
{
    std::vector<Seen> out;
    BYTE kind;
    const BYTE* body;
    std::size_t size;
    for (;;) {
        ReadResult r = reader.Next(kind, body, size);
        if (r == ReadResult::NeedMore)
            return out;
        if (r == ReadResult::Bad) {
            bad = true;
            return out;
        }
        // The body is copied because the pointer leads into memory that this function does not
        // own, and the list is compared after further feeding.
        out.push_back({kind, std::vector<BYTE>(body, body + size)});
    }
}

TEST(WireFuzz, SplitsDoNotChangeTheMessages)
{
    // A fixed seed makes a failing run repeatable.
    SRand(77);
    std::vector<BYTE> stream;
    std::vector<Seen> sent;
    for (int i = 0; i < 200; ++i) {
        std::vector<BYTE> body(static_cast<std::size_t>(Rand() % 900));
        for (auto& b : body)
            b = static_cast<BYTE>(Rand());
        BYTE kind = static_cast<BYTE>(1 + Rand() % 9);
        auto m = Message(kind, body);
        stream.insert(stream.end(), m.begin(), m.end());
        sent.push_back({kind, body});
    }
    for (int round = 0; round < 20; ++round) {
        StreamReader reader;
        std::vector<Seen> got;
        bool bad = false;
        for (std::size_t at = 0; at < stream.size();) {
            // The remainder is taken before the multiplication. Round 0 thus feeds single bytes,
            // which splits even the length field, and round 19 feeds up to 1 + 19 * 37 = 704
            // bytes. The added 1 keeps the loop moving.
            std::size_t n = std::min<std::size_t>(stream.size() - at, 1 + static_cast<std::size_t>(Rand() % (round + 1) * 37));
            reader.Feed(stream.data() + at, n);
            at += n;
            auto part = Drain(reader, bad);
            got.insert(got.end(), part.begin(), part.end());
        }
        EXPECT_FALSE(bad);
        EXPECT_EQ(got, sent);
        // Nothing may be left over, since the stream ends exactly at the end of a message.
        EXPECT_EQ(reader.Buffered(), 0u);
    }
}

TEST(WireFuzz, RandomBytesNeverYieldAnOverlongMessage)
{
    SRand(4242);
    for (int round = 0; round < 500; ++round) {
        StreamReader reader;
        bool bad = false;
        std::size_t fed = 0;
        for (int chunk = 0; chunk < 20 && !bad; ++chunk) {
            std::vector<BYTE> bytes(static_cast<std::size_t>(Rand() % 64));
            for (auto& b : bytes)
                b = static_cast<BYTE>(Rand());
            // Small lengths now and then, so that some messages complete.
            if (!bytes.empty() && Rand() % 2)
                bytes[0] = static_cast<BYTE>(Rand() % 16);
            reader.Feed(bytes.data(), bytes.size());
            fed += bytes.size();
            BYTE kind;
            const BYTE* body;
            std::size_t size;
            for (;;) {
                ReadResult r = reader.Next(kind, body, size);
                if (r == ReadResult::Bad) {
                    bad = true;
                    break;
                }
                if (r == ReadResult::NeedMore)
                    break;
                // A message takes four length bytes and a kind byte besides its body, so a larger
                // size would mean bytes that were never fed.
                ASSERT_LE(size + 5, fed);
                ASSERT_LT(size, dpwire::kMaxMessage + 16);
                const char* why = nullptr;
                // The verdict is ignored, since random bodies may pass or fail. The call only has
                // to cope with them.
                dpwire::CheckStreamMessage(kind, body, size, &why);
            }
        }
        EXPECT_LE(reader.Buffered(), fed);
    }
}

TEST(WireFuzz, LengthsOutsideTheCapAreBad)
{
    // Zero leaves no room for the kind. The second value is the kind, 8 bytes ahead of the
    // payload, and a payload one byte over the cap. Only five bytes are fed, so the reader must
    // reject the length without waiting for the body.
    for (DWORD length : {0u, static_cast<DWORD>(1 + 8 + dpwire::kMaxMessage + 1), 0xFFFFFFFFu}) {
        StreamReader reader;
        BYTE bytes[5];
        std::memcpy(bytes, &length, 4);
        bytes[4] = 8;
        reader.Feed(bytes, 5);
        BYTE kind;
        const BYTE* body;
        std::size_t size;
        EXPECT_EQ(reader.Next(kind, body, size), ReadResult::Bad) << length;
        EXPECT_STRNE(reader.Error(), "");
        // Bad stays bad.
        reader.Feed(bytes, 5);
        EXPECT_EQ(reader.Next(kind, body, size), ReadResult::Bad);
    }
}

TEST(WireFuzz, MessageBodiesAreCheckedBySize)
{
    // The sizes sit on either side of each limit. Kind 8, for instance, takes 8 bytes up to 8 plus
    // the cap, both included.
    struct Case {
        BYTE kind;
        std::size_t size;
        bool ok;
    } cases[] = {
        {8, 7, false}, {8, 8, true}, {8, 8 + dpwire::kMaxMessage, true}, {8, 9 + dpwire::kMaxMessage, false},
        {9, 0, true},  {9, 1, false}, {4, 8, true}, {4, 7, false}, {5, 12, true}, {6, 4, true}, {6, 5, false},
        {1, 40, false} /* no magic */, {0, 0, false}, {200, 4, false},
    };
    // As large as the largest case, so no size in the table exceeds the buffer.
    std::vector<BYTE> body(9 + dpwire::kMaxMessage);
    for (const Case& c : cases) {
        const char* why = nullptr;
        EXPECT_EQ(dpwire::CheckStreamMessage(c.kind, body.data(), c.size, &why), c.ok)
            << int(c.kind) << " " << c.size;
    }
}

TEST(WireFuzz, DatagramsAreCheckedWhole)
{
    SRand(99);
    BYTE kind;
    const char* why = nullptr;
    for (int i = 0; i < 5000; ++i) {
        std::vector<BYTE> d(static_cast<std::size_t>(Rand() % 300));
        for (auto& b : d)
            b = static_cast<BYTE>(Rand());
        // Random bytes would hardly ever match the opening bytes, so about half of the datagrams
        // that are long enough get them, with a kind from 1 to 3. Six bytes is the least that
        // holds both.
        if (d.size() >= 6 && Rand() % 2) {
            std::memcpy(d.data(), "KVDP\x01", 5);
            d[5] = static_cast<BYTE>(1 + Rand() % 3);
        }
        if (dpwire::ParseDatagram(d.data(), d.size(), kind, &why)) {
            // Checks one direction only: whatever is accepted must have the exact length for its
            // kind.
            EXPECT_TRUE((kind == 1 && d.size() == 28) || (kind == 2 && d.size() == 188) || (kind == 3 && d.size() == 28));
        }
    }
    // An empty datagram is refused even with a null pointer.
    EXPECT_FALSE(dpwire::ParseDatagram(nullptr, 0, kind, &why));
}

}  // namespace
