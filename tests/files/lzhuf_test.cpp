/*
 * Tests the compressor and decompressor by round trips, by a stream worked out by hand, and by
 * damaged or impossible input. A stream is a four-byte size, low byte first, followed by the coded
 * bits. Encoder and decoder adapt the same tree as they go, so they must agree on the threshold at
 * which it is rebuilt. Decoded blocks are allocated for the caller, who releases them with free.
 */
#include "engine/Lzhuf.h"
#include "engine/Random.h"

#include "tests/TestTemp.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

using Bytes = std::vector<BYTE>;

// Copies the decoded block into a vector and frees it. A refused stream is reported as a test
// failure and gives an empty result, so tests that expect a refusal call LzhufDecode themselves.
Bytes Decode(const Bytes& stream, unsigned rebuild = kLzhufRebuild)
{
    DWORD size = 0;
    BYTE* block = LzhufDecode(stream.data(), stream.size(), size, rebuild);
    EXPECT_NE(block, nullptr);
    if (!block)
        return {};
    EXPECT_EQ(block[size], 0) << "owned blocks end with a zero byte";
    Bytes out(block, block + size);
    std::free(block);
    return out;
}

Bytes Text(const std::string& s)
{
    return Bytes(s.begin(), s.end());
}

// The fixed seed makes the bytes the same on every run; a smaller range means fewer distinct
// symbols and so more repeats.
Bytes RandomBytes(std::size_t n, std::uint32_t seed, int range = 256)
{
    SRand(seed);
    Bytes b(n);
    for (BYTE& x : b)
        x = static_cast<BYTE>(Rand() % range);
    return b;
}

Bytes StructuredText(std::size_t n)
{
    std::string s;
    for (int i = 0; s.size() < n; ++i)
        s += "[ship_" + std::to_string(i % 97) + "]\r\nvisual = hull" + std::to_string(i % 13) + ".ogf\r\n";
    s.resize(n);
    return Text(s);
}

TEST(Lzhuf, OneByteGivesTheHandDerivedSixByteStream)
{
    // 'A' (65) in the starting tree: leaf 65 -> 346 -> 487 -> 557 -> 592 ->
    // 610 -> 619 -> 623 -> 625 -> root, read from the root as 111001101.
    Bytes stream = LzhufEncode(Text("A").data(), 1);
    // The first four bytes are the size 1. The nine bits 111001101 then fill 0xE6 (11100110) and
    // the top bit of 0x80, with zeros padding the rest.
    EXPECT_EQ(stream, (Bytes{0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}));
    EXPECT_EQ(Decode(stream), Text("A"));
}

TEST(Lzhuf, RoundTripsOfSmallRandomAndStructuredBlocks)
{
    std::vector<Bytes> blocks;
    // Covers the empty block and the very short ones, each length with a seed of its own.
    for (std::size_t n = 0; n <= 16; ++n)
        blocks.push_back(RandomBytes(n, 7 + static_cast<std::uint32_t>(n)));
    blocks.push_back(Bytes(100000, 'a'));
    blocks.push_back(Text(std::string(61, ' ') + "starts with spaces, the first match reaches the ring's start"));
    blocks.push_back(RandomBytes(70000, 11));          // incompressible
    blocks.push_back(RandomBytes(70000, 12, 4));       // few symbols, many matches
    blocks.push_back(StructuredText(200000));          // repeats far apart
    for (const Bytes& b : blocks) {
        SCOPED_TRACE(b.size());
        Bytes stream = LzhufEncode(b.data(), b.size());
        EXPECT_EQ(Decode(stream), b);
    }
}

TEST(Lzhuf, AZeroSizeStreamDecodesToAnEmptyBlock)
{
    EXPECT_TRUE(Decode(Bytes{0, 0, 0, 0}).empty());
    EXPECT_EQ(LzhufEncode(nullptr, 0), (Bytes{0, 0, 0, 0}));
}

TEST(Lzhuf, LeadingSpacesAreCodedAsMatchesIntoTheStartingRing)
{
    Bytes spaces(60, ' ');
    Bytes stream = LzhufEncode(spaces.data(), spaces.size());
    // One length symbol and one position code instead of 60 literals.
    EXPECT_LE(stream.size(), 4u + 4u);
    EXPECT_EQ(Decode(stream), spaces);
}

TEST(Lzhuf, StreamsPastTheRebuildDecodeOnlyWithTheSameThreshold)
{
    // Far more than 0x4000 symbols: the tree is rebuilt several times.
    Bytes data = RandomBytes(60000, 3, 64);
    Bytes stream = LzhufEncode(data.data(), data.size());
    EXPECT_EQ(Decode(stream), data);
    // The wrong threshold still gives a block, as the size comes from the header, but the trees
    // part at the first rebuild and the bytes after it come out wrong.
    EXPECT_NE(Decode(stream, 0x8000), data);
    Bytes classic = LzhufEncode(data.data(), data.size(), 0x8000);
    EXPECT_NE(classic, stream);
    EXPECT_EQ(Decode(classic, 0x8000), data);
    // Up to the first rebuild both thresholds give the same stream.
    Bytes shortData(3000, 0);
    // 3000 bytes make at most 3000 symbols, far short of 0x4000 (16384), so neither threshold is
    // reached.
    for (std::size_t i = 0; i < shortData.size(); ++i)
        shortData[i] = data[i];
    EXPECT_EQ(LzhufEncode(shortData.data(), shortData.size()),
              LzhufEncode(shortData.data(), shortData.size(), 0x8000));
}

TEST(Lzhuf, SizeFieldsNoStreamCanReachAreRefused)
{
    // Starts non-zero so that the later check for 0 shows that a refusal sets it.
    DWORD size = 7;
    BYTE tooShort[3] = {1, 0, 0};
    EXPECT_EQ(LzhufDecode(tooShort, sizeof tooShort, size), nullptr);
    // No bits at all, but a size: nothing could have coded it.
    Bytes empty{5, 0, 0, 0};
    EXPECT_EQ(LzhufDecode(empty.data(), empty.size(), size), nullptr);
    // A gigabyte claimed by ten bytes.
    Bytes huge{0x00, 0x00, 0x00, 0x40, 1, 2, 3, 4, 5, 6};
    EXPECT_EQ(LzhufDecode(huge.data(), huge.size(), size), nullptr);
    EXPECT_EQ(size, 0u);
    // The largest size those bytes could code is still accepted.
    std::uint32_t longest = static_cast<std::uint32_t>(LzhufLongestText(huge.size()));
    for (int i = 0; i < 4; ++i)
        huge[static_cast<std::size_t>(i)] = static_cast<BYTE>(longest >> (8 * i));
    BYTE* block = LzhufDecode(huge.data(), huge.size(), size);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(size, longest);
    std::free(block);
}

TEST(Lzhuf, TruncatedAndMutatedStreamsGiveTheirSizeWithoutLeavingTheInput)
{
    Bytes text = StructuredText(20000);
    Bytes stream = LzhufEncode(text.data(), text.size());
    // Cut: the missing bits read as zeros, the start still decodes.
    Bytes cut(stream.begin(), stream.begin() + static_cast<long>(stream.size() / 2));
    Bytes partial = Decode(cut);
    ASSERT_EQ(partial.size(), text.size());
    // Only the start is compared, because everything decoded past the cut comes from made-up zero
    // bits.
    EXPECT_TRUE(std::equal(text.begin(), text.begin() + 100, partial.begin()));
    // Random damage: a size within bounds decodes to exactly that size.
    SRand(99);
    for (int round = 0; round < 300; ++round) {
        Bytes damaged = stream;
        // Changes one to eight bytes, always from index 4 on, so the size field stays whole and
        // each block that is returned must have the full text's size.
        for (int k = 0; k < 1 + round % 8; ++k)
            damaged[4 + static_cast<std::size_t>(Rand()) % (damaged.size() - 4)] = static_cast<BYTE>(Rand());
        // Every fifth round also cuts the stream to between 4 bytes and one less than its length;
        // the decoder may then refuse it because too few bytes are left for the size claimed.
        if (round % 5 == 0)
            damaged.resize(4 + static_cast<std::size_t>(Rand()) % (damaged.size() - 4));
        DWORD size = 0;
        BYTE* block = LzhufDecode(damaged.data(), damaged.size(), size);
        if (block) {
            EXPECT_EQ(size, text.size());
            std::free(block);
        }
    }
}

TEST(Lzhuf, DescriptorVariantsWriteAndReadTheSameStream)
{
    std::string path = UniqueTempPath("lzhuf_fd") + ".bin";
    Bytes text = StructuredText(5000);
    int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    ASSERT_GE(fd, 0);
    // The return value counts all bytes written, size field included, and is what the decoder
    // below needs as its input length.
    long written = LzhufEncodeFd(fd, text.data(), text.size());
    ::close(fd);
    EXPECT_EQ(written, static_cast<long>(LzhufEncode(text.data(), text.size()).size()));
    // Opening the file again puts the read position back at the start of the stream.
    fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    DWORD size = 0;
    BYTE* block = LzhufDecodeFd(fd, static_cast<std::size_t>(written), size);
    ::close(fd);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(Bytes(block, block + size), text);
    std::free(block);
    std::remove(path.c_str());
}

} // namespace
