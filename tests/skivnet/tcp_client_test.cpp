// The TCP client mode: the stream reassembler on its own, then a client
// against a small fake server on 127.0.0.1:2333.
#include "SkivHarness.h"

#include "skivnetwork/FrameStream.h"

#include "engine/Random.h"

#include <poll.h>

#include <chrono>
#include <thread>

using namespace skivtest;

namespace {

// Builds a frame as it goes over the wire, header first and payload after it. With an empty
// payload the result is the bare header.
std::vector<std::uint8_t> Frame(std::uint32_t cmd, std::uint8_t kind, std::uint32_t from, std::uint32_t to,
                                const std::vector<std::uint8_t>& payload)
{
    NetMessage m(cmd, kind, from, to, payload.data(), static_cast<std::uint32_t>(payload.size()));
    std::vector<std::uint8_t> out(m.TotalSize());
    m.Serialise(out.data());
    return out;
}

// Feeds the stream in pieces and returns the frames that come out. cuts are ascending offsets from
// the start of the stream, none past its end: {3, 9} on 17 bytes gives pieces of 3, 6 and 8.
// Without cuts the whole stream is fed at once.
std::vector<std::vector<std::uint8_t>> Reassemble(const std::vector<std::uint8_t>& stream,
                                                  const std::vector<std::size_t>& cuts, bool* bad = nullptr)
{
    CFrameReassembler r;
    std::vector<std::vector<std::uint8_t>> frames;
    std::size_t at = 0;
    // One piece can complete several frames, so Next is called until it yields none. Each drain
    // overwrites *bad, which therefore ends up with the state after the last piece.
    auto drain = [&] {
        std::vector<std::uint8_t> f;
        CFrameReassembler::Result result;
        while ((result = r.Next(f)) == CFrameReassembler::Result::Frame)
            frames.push_back(f);
        if (bad)
            *bad = result == CFrameReassembler::Result::Bad;
    };
    for (std::size_t cut : cuts) {
        r.Feed(stream.data() + at, cut - at);
        at = cut;
        drain();
    }
    r.Feed(stream.data() + at, stream.size() - at);
    drain();
    return frames;
}

TEST(TcpStream, PingsAroundAnEmptyFrameYieldExactlyOneFrame)
{
    std::vector<std::uint8_t> stream{0xFF};
    auto header = Frame(skivGameStart, msgToPlayer, 1, 2, {});
    stream.insert(stream.end(), header.begin(), header.end());
    stream.push_back(0xFF);
    auto frames = Reassemble(stream, {});
    // The trailing 0xFF must neither stick to the frame nor count as the start of another.
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0], header);
}

TEST(TcpStream, AnySplitGivesTheSameFramesOnce)
{
    // A fixed seed keeps the payloads and cuts the same from run to run, so a failure can be
    // repeated.
    SRand(5);
    std::vector<std::uint8_t> stream;
    std::vector<std::vector<std::uint8_t>> sent;
    for (int i = 0; i < 30; ++i) {
        // Lengths run from 0 to 699 and the bytes are random, so 0xFF also turns up inside
        // payloads, where it is data and must not be dropped as a ping.
        std::vector<std::uint8_t> payload(static_cast<std::size_t>(Rand() % 700));
        for (auto& b : payload)
            b = static_cast<std::uint8_t>(Rand());
        auto f = Frame(50 + i % 17, msgToGroup, 0x1001, 1, payload);
        if (i % 4 == 0)
            stream.push_back(0xFF);
        stream.insert(stream.end(), f.begin(), f.end());
        sent.push_back(f);
    }
    for (int round = 0; round < 50; ++round) {
        std::vector<std::size_t> cuts;
        // Steps are 1 to round + 2 bytes: 1 or 2 in round 0, up to 51 in round 49. The first cut
        // is at 0, so an empty Feed is covered as well.
        for (std::size_t at = 0; at < stream.size(); at += 1 + static_cast<std::size_t>(Rand() % (round + 2)))
            cuts.push_back(at);
        EXPECT_EQ(Reassemble(stream, cuts), sent);
    }
}

TEST(TcpStream, APayloadPastTheCapMakesTheStreamBad)
{
    std::vector<std::uint8_t> header(17, 0);
    PutU32(header.data() + 13, kNetMaxPayload + 1);
    bool bad = false;
    // The size field fills bytes 13 to 16, so it is complete only with the third piece. The header
    // alone has to condemn the stream; no payload is ever fed.
    EXPECT_TRUE(Reassemble(header, {3, 9}, &bad).empty());
    EXPECT_TRUE(bad);
    FrameQueue q;
    // Push returns the queue's new length, and Pop hands out the oldest frame first.
    EXPECT_EQ(q.Push({1}), 1u);
    EXPECT_EQ(q.Push({2}), 2u);
    std::vector<std::uint8_t> f;
    ASSERT_TRUE(q.Pop(f));
    EXPECT_EQ(f[0], 1);
}

// Returns a listening socket that the caller must close, or -1 if the port cannot be had.
// SO_REUSEADDR lets the test bind the port again soon after an earlier socket on it was closed.
int Listen2333()
{
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    int on = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(2333);
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// A stream may deliver fewer bytes than asked for, hence the loop. The 3 seconds apply to each
// wait, not to the whole read; a timeout, an error and a closed connection all give false.
bool ReadExactly(int fd, std::uint8_t* out, std::size_t n)
{
    std::size_t got = 0;
    while (got < n) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 3000) <= 0)
            return false;
        ssize_t r = recv(fd, out + got, n - got, 0);
        if (r <= 0)
            return false;
        got += static_cast<std::size_t>(r);
    }
    return true;
}

// Reads one frame, skipping keep-alive bytes.
bool ReadFrame(int fd, NetHeader& h, std::vector<std::uint8_t>& payload)
{
    // Layout: cmd at 0, kind at 4, sender at 5, receiver at 9, payload size at 13, 17 bytes in
    // all.
    std::uint8_t header[17];
    do {
        if (!ReadExactly(fd, header, 1))
            return false;
    } while (header[0] == 0xFF);
    // The byte that ended the loop above is already the header's first, so 16 remain.
    if (!ReadExactly(fd, header + 1, 16))
        return false;
    h.cmd = GetU32(header);
    h.kind = header[4];
    h.idFrom = GetU32(header + 5);
    h.idTo = GetU32(header + 9);
    h.size = GetU32(header + 13);
    // Checked before the resize, so a wrong size cannot cause a huge allocation or a long wait for
    // data.
    if (h.size > kNetMaxPayload)
        return false;
    payload.resize(h.size);
    return h.size == 0 || ReadExactly(fd, payload.data(), h.size);
}

TEST(TcpClient, AgainstAFakeServer)
{
    CNetDriver driver;
    ASSERT_TRUE(driver.Loaded());
    PlayerRecord player = MakePlayerRecord(0, "client", kNoPasswordText);
    player.secondId = 0x4242;
    GroupInfo group = MakeGroupInfo("client", "");
    GUID app = kApp;

    // Nobody listens yet: refused at once, ten times at most.
    auto* lonely = driver.Create<ISkivLANNetwork>(CLSID_SkivLANNetwork, IID_ISkivLANNetwork);
    // A trial listen tells whether the port is free. It is closed again at once, because the first
    // client must find nobody there.
    int listening = Listen2333();
    if (listening < 0) {
        lonely->Release();
        GTEST_SKIP() << "port 2333 on 127.0.0.1 is taken by another program";
    }
    close(listening);
    lonely->SetAddress("127.0.0.1");
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(lonely->Open(nullptr, &app, 4, &player, &group, driver.window), MakeHResult(0x8878001E));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    BYTE one = 1;
    EXPECT_EQ(lonely->Send(0, 0, 59, &one, 1, 1), -1);
    lonely->Release();

    int server = Listen2333();
    ASSERT_GE(server, 0);
    auto* net = driver.Create<ISkivLANNetwork>(CLSID_SkivLANNetwork, IID_ISkivLANNetwork);
    net->SetAddress("127.0.0.1");
    ASSERT_EQ(net->Open(nullptr, &app, 4, &player, &group, driver.window), S_OK);
    pollfd p{server, POLLIN, 0};
    // The system completes the connection in the listen backlog, so Open could succeed before
    // accept was called, and one thread can play both sides.
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    int peer = accept(server, nullptr, nullptr);
    ASSERT_GE(peer, 0);

    NetHeader h;
    std::vector<std::uint8_t> payload;
    ASSERT_TRUE(ReadFrame(peer, h, payload));
    EXPECT_EQ(h.cmd, static_cast<std::uint32_t>(skivLogin));
    EXPECT_EQ(h.kind, msgToServer);
    EXPECT_EQ(h.idFrom, 0x4242u);
    EXPECT_EQ(payload.size(), sizeof(LoginBlock));

    // A ping, an empty frame, a ping, a voice frame, then a frame in pieces.
    std::vector<std::uint8_t> out{0xFF};
    auto startFrame = Frame(skivGameStart, msgToPlayer, 1, 0x4242, {});
    out.insert(out.end(), startFrame.begin(), startFrame.end());
    out.push_back(0xFF);
    auto voice = Frame(151, msgToPlayer, 1, 0x4242, {1, 2, 3});
    out.insert(out.end(), voice.begin(), voice.end());
    // MSG_NOSIGNAL makes a send to a closed connection fail instead of ending the test program
    // with SIGPIPE.
    send(peer, out.data(), out.size(), MSG_NOSIGNAL);
    auto fire = Frame(59, msgToGroup, 1, 1, std::vector<std::uint8_t>(20, 9));
    // 17 + 20 = 37 bytes go out as six pieces of 6 and one of 1. The pauses give the client a
    // chance to read them separately, with the header itself split.
    for (std::size_t at = 0; at < fire.size(); at += 6) {
        send(peer, fire.data() + at, std::min<std::size_t>(6, fire.size() - at), MSG_NOSIGNAL);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    auto first = driver.Next(3000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->cmd, static_cast<std::uint32_t>(skivGameStart));
    // Next takes whatever command comes, so finding 59 right after the start shows that neither
    // the pings nor the voice frame reached the window.
    auto second = driver.Next(3000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->cmd, 59u);
    EXPECT_EQ(second->size, 20u);

    // Sends go out through the socket thread.
    BYTE shot[4] = {3, 0, 0, 0};
    EXPECT_EQ(net->SendToGroup(1, 0x4242, 59, shot, sizeof shot, 1), 0);
    ASSERT_TRUE(ReadFrame(peer, h, payload));
    EXPECT_EQ(h.cmd, 59u);
    EXPECT_EQ(h.kind, msgToGroup);
    EXPECT_EQ(payload.size(), 4u);

    // The server goes away: one loss report, no more.
    close(peer);
    auto lost = driver.NextCmd(skivConnectionLost, 3000);
    ASSERT_TRUE(lost);
    EXPECT_FALSE(driver.NextCmd(skivConnectionLost, 500));
    EXPECT_EQ(net->Close(1, 0), S_OK);
    net->Release();

    // A server that stops reading: Close ends after one send's wait, the drain
    // and the linger (about 10 s), however much is still queued.
    auto* stuck = driver.Create<ISkivLANNetwork>(CLSID_SkivLANNetwork, IID_ISkivLANNetwork);
    stuck->SetAddress("127.0.0.1");
    ASSERT_EQ(stuck->Open(nullptr, &app, 4, &player, &group, driver.window), S_OK);
    ASSERT_EQ(poll(&p, 1, 3000), 1);
    int mute = accept(server, nullptr, nullptr);
    ASSERT_GE(mute, 0);
    std::vector<BYTE> big(kNetMaxPayload, 7);
    // Far more than the socket buffers hold, so the socket thread gets stuck in a send with frames
    // still queued. The results are not checked; only the time Close takes matters.
    for (int i = 0; i < 2000; ++i)
        stuck->SendToGroup(1, 0x4242, 59, big.data(), static_cast<int>(big.size()), 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(stuck->Close(1, 0), S_OK);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
    stuck->Release();
    // Kept open until Close has returned, since closing it earlier would end the stall with a
    // connection error.
    close(mute);
    close(server);
}

}  // namespace
