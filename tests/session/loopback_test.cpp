/*
 * Pairs in-process endpoints and passes raw byte buffers between them, checking the session list,
 * the queues and what destruction leaves behind. Host gives an endpoint a name under which it is
 * listed, Connect ties a joiner to it, Send puts a copy of a buffer in the peer's queue and
 * Receive takes the oldest one out. The endpoints enter themselves in the global g_localEndpoints,
 * so the tests share state: an endpoint that outlived its test would upset the counts and indexes
 * of the next.
 */
#include "game/GameMessage.h"
#include "game/LocalEndpoint.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

namespace {

std::vector<std::uint8_t> Wire(const GameMessage& m)
{
    return EncodeGameMessage(m);
}

TEST(LocalEndpoint, SessionListRunsFromTheLastHostToTheFirst)
{
    // Construction order fixes the indexes used below: first is 0, joiner 1, second 2. The joiner
    // never hosts, so the session list leaves it out while GetEndpoint still counts it.
    CLocalEndpoint first, joiner, second;
    first.Host("first");
    second.Host("second");
    std::unique_ptr<LocalSessionNode> list(BuildLocalSessionList());
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->name, "second");
    ASSERT_NE(list->next, nullptr);
    EXPECT_STREQ(list->next->name, "first");
    EXPECT_EQ(list->next->next, nullptr);
    EXPECT_EQ(EndpointFromSessionId(list->id), &second);

    LocalEndpointInfo info{};
    ASSERT_TRUE(CLocalEndpoint::GetEndpoint(1, info));
    EXPECT_EQ(info.endpoint, &joiner);
    EXPECT_FALSE(info.hosting);
    EXPECT_FALSE(CLocalEndpoint::GetEndpoint(3, info));
}

TEST(LocalEndpoint, BuffersArriveInOrderCutToWhatTheSessionReads)
{
    CLocalEndpoint host, joiner;
    host.Host("host");
    joiner.Connect("joiner", &host);
    EXPECT_STREQ(host.GetPeerName(), "joiner");
    EXPECT_STREQ(joiner.GetPeerName(), "host");

    // Encoded with its text the chat is longer than 20 bytes, so Receive has to cut it and drop
    // the rest instead of handing it out with the next call.
    GameMessage chat(MSG_CHAT, std::string(30, 'c').c_str());
    GameMessage ready(MSG_READY, 1, 2);
    GameMessage fire(MSG_FIRE, 3, 4);
    for (const GameMessage* m : {&chat, &ready, &fire}) {
        auto w = Wire(*m);
        joiner.Send(w.data(), w.size());
    }
    std::uint8_t buffer[20];
    std::size_t got = 0;
    ASSERT_TRUE(host.Receive(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 20u); // the text stays behind
    EXPECT_EQ(GetU32(buffer), static_cast<std::uint32_t>(MSG_CHAT));
    ASSERT_TRUE(host.Receive(buffer, sizeof buffer, &got));
    // Ready was built with 1 and 2, but its wire form is the code alone, hence 4 bytes and no
    // values.
    EXPECT_EQ(got, 4u);
    EXPECT_EQ(GetU32(buffer), static_cast<std::uint32_t>(MSG_READY));
    ASSERT_TRUE(host.Receive(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 20u);
    // The first value sits at offset 12, behind the code and two more 4-byte fields.
    EXPECT_EQ(GetU32(buffer + 12), 3u);
    EXPECT_FALSE(host.Receive(buffer, sizeof buffer, &got));

    // A buffer shorter than the capacity is copied no further than its end.
    std::memset(buffer, 0xAB, sizeof buffer);
    const std::uint8_t shortOne[6] = {59, 0, 0, 0, 1, 2};
    joiner.Send(shortOne, sizeof shortOne);
    ASSERT_TRUE(host.Receive(buffer, sizeof buffer, &got));
    EXPECT_EQ(got, 6u);
    EXPECT_EQ(buffer[6], 0xAB);
}

TEST(LocalEndpoint, DestroyingAnEndpointUnlinksItsPeer)
{
    CLocalEndpoint host;
    host.Host("host");
    auto w = Wire(GameMessage(MSG_FIRE, 1, 1));
    host.Send(w.data(), w.size()); // no peer yet: dropped
    {
        CLocalEndpoint joiner;
        joiner.Connect("joiner", &host);
        host.Send(w.data(), w.size()); // queued in the joiner, freed with it
    }
    // The joiner's destructor has to clear this pointer, because the host lives on and would
    // otherwise send to a dead peer.
    EXPECT_EQ(host.peer, nullptr);
    EXPECT_EQ(host.GetPeerName(), nullptr);
    // Send reports success without a peer too, so its result does not tell whether the buffer was
    // delivered.
    EXPECT_TRUE(host.Send(w.data(), w.size()));
    std::uint8_t buffer[20];
    EXPECT_FALSE(host.Receive(buffer, sizeof buffer));

    // A host that took a second joiner: the first one still points at it.
    CLocalEndpoint first, second;
    // On the heap, so that it can be destroyed before the two joiners that point at it.
    auto* gone = new CLocalEndpoint;
    gone->Host("gone");
    first.Connect("first", gone);
    second.Connect("second", gone);
    delete gone;
    EXPECT_EQ(first.peer, nullptr);
    EXPECT_EQ(second.peer, nullptr);
    EXPECT_TRUE(first.Send(w.data(), w.size())); // dropped, not sent into freed memory
}

TEST(LocalEndpoint, TheLastEndpointLeavesTheListEmptyWithItsCapacity)
{
    // The counts and capacities below hold only when the list starts out empty.
    ASSERT_EQ(g_localEndpoints.count, 0);
    {
        CLocalEndpoint a, b, c;
        {
            CLocalEndpoint d;
        }
        EXPECT_EQ(g_localEndpoints.count, 3);
        EXPECT_EQ(g_localEndpoints.capacity, 3); // shrinks to the count
    }
    // Each removal shrank it; the last, with nothing left, does not.
    EXPECT_EQ(g_localEndpoints.count, 0);
    // From 3 the capacity follows the count to 2 and 1; removing the last endpoint takes the count
    // to 0 and leaves the capacity at 1.
    EXPECT_EQ(g_localEndpoints.capacity, 1);
}

TEST(LocalEndpoint, StaleSessionIdentifiersNameNoEndpoint)
{
    GUID id;
    {
        CLocalEndpoint gone;
        gone.Host("gone");
        id = SessionIdOf(&gone);
        EXPECT_EQ(EndpointFromSessionId(id), &gone);
    }
    // Keeps the list from being empty during the lookup. It may get the storage the old endpoint
    // had, and the old identifier must still not find it.
    CLocalEndpoint later;
    EXPECT_EQ(EndpointFromSessionId(id), nullptr);
    EXPECT_EQ(EndpointFromSessionId(GUID{}), nullptr);
}

} // namespace
